#include "tool/DMKettlon.h"

#include <QCoreApplication>
#include <QStringList>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromUtf8(argv[i]));

    DMKettlon kettlon;
    kettlon.Exec(QString::fromUtf8(argc > 0 ? argv[0] : ""), arguments);
    // Always 0, whatever happened: the browser extension that runs the tool relies on it;
    // what went wrong is said on standard error.
    return 0;
}
