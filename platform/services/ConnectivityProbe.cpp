/*
 * Runs one reachability request at a time for the whole process. check() claims checkInFlight on
 * the caller's thread and queues the work; the pool thread then runs answers(), stores the result
 * unless it was overruled, and releases the claim last.
 */
#include "platform/services/ConnectivityProbe.h"

#include "platform/http/CurlGlobal.h"

#include <QThreadPool>

#include <curl/curl.h>

namespace {
std::atomic<bool> checkInFlight{false};

constexpr long requestTimeoutMs = 3000;

// The status line and the headers are the whole verdict: refusing the body ends the request
// there, without fetching the page.
size_t refuseBody(char*, size_t, size_t, void*)
{
    return 0;
}

bool answers(const QByteArray& address)
{
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return false;
    }
    // A copy served from a cache on the way would count as an answer, so both headers ask for a
    // fresh one.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, requestTimeoutMs);
    // Keeps libcurl from using signals for its timeouts, which do not suit a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &refuseBody);
    // The result is ignored because refusing the body makes even an answered request end in a
    // write error. The status decides: it stays 0 when no response came.
    curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // libcurl does not copy the list, so it must outlive the handle.
    curl_slist_free_all(headers);
    return status != 0;
}
} // namespace

QByteArray ConnectivityProbe::configuredAddress()
{
    const QByteArray fromEnvironment = qgetenv("VORNAKEL_PROBE_URL");
    return fromEnvironment.isEmpty() ? QByteArray(VORNAKEL_DEFAULT_PROBE_URL) : fromEnvironment;
}

ConnectivityProbe::ConnectivityProbe(QByteArray address)
    : m_address(std::move(address))
{}

bool ConnectivityProbe::check(std::shared_ptr<std::atomic<bool>> verdict,
                              std::shared_ptr<const std::atomic<bool>> overruled) const
{
    // On the caller's thread, before any worker makes a handle.
    initialiseCurlOnce();

    bool idle = false;
    // Test and claim are one atomic step, so two callers cannot both start. The claim also covers
    // the time spent queued.
    if (!checkInFlight.compare_exchange_strong(idle, true)) {
        return false;
    }
    // The address is copied, so the probe object may be gone before the work runs.
    QThreadPool::globalInstance()->start(
        [address = m_address, verdict = std::move(verdict), overruled = std::move(overruled)] {
            const bool reachable = answers(address);
            if (!overruled || !overruled->load())
                verdict->store(reachable);
            // Released after the store, so whoever sees isChecking() turn false finds the verdict
            // in place.
            checkInFlight.store(false);
        });
    return true;
}

bool ConnectivityProbe::isChecking()
{
    return checkInFlight.load();
}
