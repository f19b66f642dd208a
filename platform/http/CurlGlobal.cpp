/*
 * A function-local static runs the set-up once, even when threads race.
 */
#include "platform/http/CurlGlobal.h"

#include <curl/curl.h>

void initialiseCurlOnce()
{
    [[maybe_unused]] static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
}
