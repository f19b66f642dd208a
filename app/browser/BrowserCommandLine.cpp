#include "app/browser/BrowserCommandLine.h"

#include "common/Identity.h"

namespace {

const QString installOption = QStringLiteral("--install-browsers");
const QString uninstallOption = QStringLiteral("--uninstall-browsers");

// Each alert as its heading and its text, under the program's name.
class ConsoleAlerts : public AlertPresenter {
public:
    explicit ConsoleAlerts(const std::function<void(const QString&)>& say)
        : m_say(say)
    {}

    void presentCriticalAlert(const QString& messageText, const QString& informativeText) override
    {
        m_say(
            QStringLiteral("%1: %2\n%3").arg(Identity::shortName(), messageText, informativeText));
    }

private:
    const std::function<void(const QString&)>& m_say;
};

} // namespace

namespace BrowserCommandLine {

bool isAsked(const QStringList& arguments)
{
    return arguments.contains(installOption) || arguments.contains(uninstallOption);
}

int run(const QStringList& arguments, BrowserIntegration::Lookups lookups,
        const std::function<void(const QString&)>& say)
{
    if (arguments.size() != 2 || !isAsked(arguments)) {
        say(QStringLiteral("%1: %2 and %3 take no other arguments.")
                .arg(Identity::shortName(), installOption, uninstallOption));
        return WrongArguments;
    }
    const bool install = arguments.at(1) == installOption;
    ConsoleAlerts alerts(say);
    BrowserIntegration integration(alerts, std::move(lookups));
    const BrowserIntegration::InstallReport report =
        install ? integration.install() : integration.uninstall();

    using Outcome = BrowserIntegration::InstallOutcome;
    switch (report.outcome) {
    case Outcome::Unchanged:
        return NotDone;
    case Outcome::PartlyChanged:
        return PartlyDone;
    case Outcome::Installed:
    case Outcome::Uninstalled:
        break;
    }
    QString done =
        install ? QStringLiteral("%1: installed for the browsers of this user; written:")
                      .arg(Identity::shortName())
                : QStringLiteral("%1: uninstalled from the browsers of this user; %2")
                      .arg(Identity::shortName(), report.changedFiles.isEmpty()
                                                      ? QStringLiteral("nothing was installed.")
                                                      : QStringLiteral("removed:"));
    for (const QString& file : report.changedFiles)
        done += QStringLiteral("\n  ") + file;
    say(done);
    if (!report.guidance.isEmpty())
        say(report.guidance);
    return Done;
}

} // namespace BrowserCommandLine
