/*
 * Runs the update check. checkVersion() asks the fetcher for the document at the VersionCheckURL
 * setting, and finish() turns the reply into a VersionCheckResult. The body is decoded as UTF-8,
 * VersionDocument finds the user's language block (or English) and reads its tagged values, and
 * compareVersions() weighs lastVersion against the program's version. Every outcome that offers no
 * update, being up to date included, travels as a VersionCheckError whose localized methods fill
 * empty texts with standard ones. The result is stored, then posted as a notification, emitted as
 * checkFinished and finally handed to the delegate, in that order.
 */
#include "VersionCheck.h"

#include "AppInfo.h"
#include "VersionFetcher.h"

#include "Clock.h"
#include "NotificationCenter.h"
#include "NotificationNames.h"
#include "ServiceLog.h"
#include "Settings.h"
#include "SettingsKeys.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

const QString VersionCheckError::kDomain = QStringLiteral("kVersionCheckErrorDomain");

namespace {
// The version-check texts have a translation context of their own.
QString vtr(const char* text)
{
    return QCoreApplication::translate("VersionCheck", text);
}

// The order matters: capture group i+1 of the alternation built in parseString belongs to
// kTags[i].
const char* const kTags[] = {"lastVersion", "downloadURL", "titleText", "infoText"};

// Tags match in any case, '.' also crosses line ends so a value may span lines, and '^' matches at
// each line start, so block tags must begin a line.
constexpr auto kDocumentOptions = QRegularExpression::CaseInsensitiveOption |
                                  QRegularExpression::DotMatchesEverythingOption |
                                  QRegularExpression::MultilineOption;

// Every error found while reading the document shares this description and the default domain;
// only the reason differs.
VersionCheckError failure(int code, const QString& reason)
{
    VersionCheckError error;
    error.code = code;
    error.description = vtr("Version check failed.");
    error.failureReason = reason;
    return error;
}
} // namespace

// Error texts ----------------------------------------------------------------------------------

QString VersionCheckError::localizedDescription() const
{
    // Errors from another domain, such as a wrapped transfer error, show the generic text instead
    // of their own description.
    if (domain == kDomain)
        return description;
    return vtr("Version check failed.");
}

QString VersionCheckError::localizedFailureReason() const
{
    // Order of preference: this error's own reason, then the wrapped transfer error's reason, then
    // a generic retry text.
    if (!failureReason.isEmpty())
        return failureReason;
    if (!underlyingReason.isEmpty())
        return underlyingReason;
    return QCoreApplication::translate("MainController", "Try again later.");
}

QString VersionCheckError::localizedRecoverySuggestion() const
{
    if (!recoverySuggestion.isEmpty())
        return recoverySuggestion;
    return vtr("Please check if there is an update for %1 in the download page of our website.")
        .arg(AppInfo::displayName());
}

QStringList VersionCheckError::localizedRecoveryOptions() const
{
    // A list that has been set wins, even an empty one.
    if (recoveryOptions)
        return *recoveryOptions;
    // Being up to date offers no buttons; every other error offers the download page and Cancel.
    if (code == UpToDate)
        return {};
    return {vtr("Go to Download Page"), QCoreApplication::translate("MainController", "Cancel")};
}

QVariantMap VersionCheckError::toMap() const
{
    // The map holds the localized texts, fallbacks included, so its readers need no fallback logic
    // of their own.
    return {{QStringLiteral("domain"), domain},
            {QStringLiteral("code"), code},
            {QStringLiteral("description"), localizedDescription()},
            {QStringLiteral("failureReason"), localizedFailureReason()},
            {QStringLiteral("recoverySuggestion"), localizedRecoverySuggestion()},
            {QStringLiteral("recoveryOptions"), localizedRecoveryOptions()}};
}

QVariantMap VersionCheckResult::toUserInfo() const
{
    // An error replaces the values entirely, so the map then holds only the "error" key.
    if (error)
        return {{QStringLiteral("error"), error->toMap()}};
    return values;
}

// The document ---------------------------------------------------------------------------------

std::optional<QString> VersionDocument::localizedData(const QString& text,
                                                      const QString& languageName,
                                                      VersionCheckError* error)
{
    // A block runs from a line starting with <name> to the last line starting with </name>,
    // because the greedy (.*) reaches the last closing tag. For example,
    // "<English>\n<lastVersion>5.2</lastVersion>\n</English>" yields
    // "\n<lastVersion>5.2</lastVersion>\n".
    const auto blockOf = [&text](const QString& name) -> std::optional<QString> {
        const QString tag = QRegularExpression::escape(name);
        const QRegularExpression pattern(QStringLiteral("^<%1>(.*)^</%1>").arg(tag),
                                         kDocumentOptions);
        const QRegularExpressionMatch match = pattern.match(text);
        if (!match.hasMatch())
            return std::nullopt;
        return match.captured(1);
    };
    if (auto block = blockOf(languageName))
        return block;
    // The fallback block is the one named by QLocale's English name for English.
    const QString english = QLocale::languageToString(QLocale::English);
    if (auto block = blockOf(english))
        return block;
    // The error is reported only when neither block exists; a null `error` just gets nullopt.
    if (error)
        *error = failure(VersionCheckError::NoLocalizedData,
                         vtr("Localized data for %1 not found.").arg(english));
    return std::nullopt;
}

bool VersionDocument::parseString(const QString& text, const QString& languageName,
                                  QVariantMap& values, VersionCheckError& error)
{
    const std::optional<QString> block = localizedData(text, languageName, &error);
    if (!block)
        return false;
    QStringList alternatives;
    // Builds one alternative per tag, e.g.
    // "<lastVersion>(.*)</lastVersion>|<downloadURL>(.*)</downloadURL>|…", so each match fills
    // exactly one of the four groups.
    for (const char* tag : kTags)
        alternatives << QStringLiteral("<%1>(.*)</%1>").arg(QLatin1String(tag));
    const QRegularExpression pattern(alternatives.join(QLatin1Char('|')), kDocumentOptions);
    if (!pattern.isValid()) {
        error = failure(VersionCheckError::InvalidData, vtr("Incorrect regex."));
        return false;
    }
    QVariantMap found;
    auto it = pattern.globalMatch(*block);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // The group that took part tells which tag matched, because groups outside the matching
        // alternative start at -1. A later value of the same tag overwrites an earlier one.
        for (int i = 0; i < 4; ++i) {
            if (match.capturedStart(i + 1) < 0)
                continue;
            // Trimming drops the spaces and line breaks around a value that spans lines.
            found.insert(QLatin1String(kTags[i]), match.captured(i + 1).trimmed());
            break;
        }
    }
    // Without a version there is nothing to compare: the document is as good as empty.
    if (found.isEmpty() || !found.contains(QStringLiteral("lastVersion"))) {
        error = failure(VersionCheckError::InvalidData, vtr("No data found."));
        return false;
    }
    // `values` is written only on success; every failure leaves it as the caller passed it.
    values = found;
    return true;
}

// Versions ------------------------------------------------------------------------------------

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

int compareVersions(const QString& a, const QString& b)
{
    // Both texts are runs of ASCII digits, compared as numbers, and single other characters,
    // compared by code; a number sorts where its first digit would. Any other digit is text, so
    // that the order holds whichever scripts are mixed.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (isAsciiDigit(a.at(i)) && isAsciiDigit(b.at(j))) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && isAsciiDigit(a.at(ei)))
                ++ei;
            while (ej < b.size() && isAsciiDigit(b.at(ej)))
                ++ej;
            // Compare the numbers without their leading zeros: longer is larger, else digit-wise.
            qsizetype si = i;
            qsizetype sj = j;
            // The `si + 1 < ei` test keeps one digit, so an all-zero run such as "000" compares as
            // "0", and "5.01" equals "5.1".
            while (si + 1 < ei && a.at(si) == QLatin1Char('0'))
                ++si;
            while (sj + 1 < ej && b.at(sj) == QLatin1Char('0'))
                ++sj;
            // For example, "5.010" against "5.9": after "5.", "010" trims to "10" (two digits)
            // against "9" (one), so the first is newer.
            if (ei - si != ej - sj)
                return ei - si < ej - sj ? -1 : 1;
            // At equal lengths a digit-by-digit compare matches numeric order, e.g. "12" against
            // "19" gives -1.
            const int c = QStringView(a).mid(si, ei - si).compare(QStringView(b).mid(sj, ej - sj));
            if (c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        // Other characters, or a digit facing a non-digit, compare by UTF-16 code, e.g. '.' (0x2E)
        // sorts before any digit.
        if (a.at(i) != b.at(j))
            return a.at(i) < b.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    // When one text is a prefix of the other, the longer one is newer: "5.9.1" against "5.9" gives
    // 1.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// The check ------------------------------------------------------------------------------------

VersionCheck::VersionCheck(std::unique_ptr<VersionFetcher> fetcher, QObject* parent)
    : QObject(parent), fetcher_(std::move(fetcher)), appVersion_(AppInfo::shortVersion())
{
    // Once constructed, fetcher_ is never null; the network fetcher is used when none is given.
    if (!fetcher_)
        fetcher_ = std::make_unique<NetworkVersionFetcher>();
}

VersionCheck::~VersionCheck() = default;

QString VersionCheck::preferredLanguageName()
{
    // Takes the first of the user's interface languages, falling back to the default locale, and
    // returns its English name, e.g. "German", to match the block names.
    const QLocale locale;
    const QStringList languages = locale.uiLanguages();
    const QLocale preferred = languages.isEmpty() ? locale : QLocale(languages.first());
    return QLocale::languageToString(preferred.language());
}

QString VersionCheck::languageName() const
{
    // The name is worked out again on each call, so unless a name was set, a change of system
    // language reaches the next check.
    return languageName_.isEmpty() ? preferredLanguageName() : languageName_;
}

QString VersionCheck::lastVersion() const
{
    return result_.values.value(QStringLiteral("lastVersion")).toString();
}

QString VersionCheck::downloadURL() const
{
    return result_.values.value(QStringLiteral("downloadURL")).toString();
}

void VersionCheck::checkVersion(Completion delegate)
{
    const QUrl url(Settings::instance().stringValue(SettingsKey::VersionCheckURL));
    // running_ counts checks in flight, so overlapping checks keep isChecking() true until the
    // last one answers.
    ++running_;
    fetcher_->get(url, this,
                  [this, delegate = std::move(delegate)](const VersionFetcher::Reply& r) {
                      // The counter drops before finish(), so every handler of this check's result
                      // already sees it as no longer running.
                      --running_;
                      finish(r.body, r.failed, r.errorDomain, r.errorCode, r.errorText, delegate);
                  });
}

void VersionCheck::finish(const QByteArray& body, bool failed, const QString& domain, int code,
                          const QString& errorText, const Completion& delegate)
{
    VersionCheckResult result;
    if (failed) {
        // An automatic check with no network is nothing a person can act on; a check they asked
        // for shows its alert.
        qCInfo(lcServices, "Error retrieving versions data: %s", qUtf8Printable(errorText));
        VersionCheckError error;
        // The transfer error keeps its own domain and code, so localizedDescription() gives the
        // generic text for it.
        error.domain = domain;
        error.code = code;
        error.underlyingReason = errorText;
        result.error = error;
    } else {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder(body);
        // A body that is not valid UTF-8 is refused as a whole rather than parsed with replacement
        // characters.
        if (decoder.hasError()) {
            VersionCheckError error =
                failure(VersionCheckError::InvalidData, vtr("Versions data is invalid."));
            qCInfo(lcServices, "Error retrieving versions data: %s",
                   qUtf8Printable(error.localizedDescription()));
            result.error = error;
        } else {
            VersionCheckError error;
            if (!VersionDocument::parseString(text, languageName(), result.values, error)) {
                result.error = error;
            } else {
                // The time is stored only when a document was read and parsed; failed transfers
                // and unreadable documents leave it as it was.
                Settings::instance().setValue(SettingsKey::LastUpdatesCheck,
                                              Clock::currentDateTime());
                const QString newest =
                    result.values.value(QStringLiteral("lastVersion")).toString();
                // Equal or older counts as up to date, e.g. a newest "5.9" against the program's
                // "5.10" gives -1.
                if (compareVersions(newest, appVersion_) <= 0) {
                    VersionCheckError upToDate;
                    upToDate.code = VersionCheckError::UpToDate;
                    upToDate.description = vtr("You're up-to-date.");
                    upToDate.failureReason = vtr("Application is up to date.");
                    upToDate.recoverySuggestion =
                        vtr("%1 is currently the newest version available.")
                            .arg(AppInfo::displayName() + QLatin1Char(' ') + appVersion_);
                    // Dropping the values makes updateAvailable() false, so an up-to-date result
                    // carries only its error.
                    result.values.clear();
                    result.error = upToDate;
                }
            }
        }
    }
    // Stored before anyone is told, so lastVersion() and downloadURL() already answer for this
    // check; a failed check also clears the values of an earlier one.
    result_ = result;
    // updateAvailable() runs before the notification, the signal and the delegate.
    if (result.updateAvailable())
        updateAvailable();
    NotificationCenter::defaultCenter().post(NotificationName::VersionCheck, this,
                                             result.toUserInfo());
    emit checkFinished(result);
    if (delegate)
        delegate(result);
}

#include "moc_VersionCheck.cpp"
