#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "VersionFetcher.h"

// Why a version check did not offer an update. Texts left empty fall back to the standard ones.
struct VersionCheckError {
    static const QString kDomain; // "kVersionCheckErrorDomain"
    enum Code { UpToDate = 0, NoLocalizedData = -2, InvalidData = -3 };

    QString domain = kDomain;
    int code = UpToDate;
    QString description;
    QString failureReason;
    QString recoverySuggestion;
    std::optional<QStringList> recoveryOptions;
    // The reason given by the transfer error this one wraps.
    QString underlyingReason;

    QString localizedDescription() const;
    QString localizedFailureReason() const;
    QString localizedRecoverySuggestion() const;
    QStringList localizedRecoveryOptions() const;
    QVariantMap toMap() const;
};

// The outcome of one check: the document's values ("lastVersion", "downloadURL", "titleText",
// "infoText", those present) when a newer version was found, else the error.
struct VersionCheckResult {
    QVariantMap values;
    std::optional<VersionCheckError> error;

    bool updateAvailable() const { return !error.has_value(); }
    // The user info of "kVersionCheckNotification": the values, or "error" with the error's map.
    QVariantMap toUserInfo() const;
};

// The version document: one block per language, named by the language's English name, holding
// tagged values. Tags are matched without regard to case; a value may span lines.
namespace VersionDocument {

// The block of `languageName`, or of English when there is none; nullopt with error -2.
std::optional<QString> localizedData(const QString& text, const QString& languageName,
                                     VersionCheckError* error);
// The values of the user's block; false with the error when there are none.
bool parseString(const QString& text, const QString& languageName, QVariantMap& values,
                 VersionCheckError& error);

} // namespace VersionDocument

// Compares version texts with the numbers inside them taken as numbers: 5.10 > 5.9, 5.9.1 > 5.9.
// Negative, zero or positive as `a` is older than, equal to or newer than `b`.
int compareVersions(const QString& a, const QString& b);

// The version check: downloads the version document, reads the block of the user's language and
// compares its version with the program's. Stores the time of the last readable check. Free of
// widgets; what a newer version leads to is updateAvailable(), which subclasses give a window.
class VersionCheck : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(const VersionCheckResult&)>;

    explicit VersionCheck(std::unique_ptr<VersionFetcher> fetcher = {}, QObject* parent = nullptr);
    ~VersionCheck() override;

    // The version compared with the document's; the program's own unless set.
    void setApplicationVersion(const QString& version) { appVersion_ = version; }
    const QString& applicationVersion() const { return appVersion_; }
    // The English name of the language whose block is read; the user's own unless set.
    void setLanguageName(const QString& name) { languageName_ = name; }
    QString languageName() const;
    static QString preferredLanguageName();

    // Starts a check of the document at the "VersionCheckURL" setting. `delegate`, when given,
    // gets this check's result (a manual check); a silent check has none.
    void checkVersion(Completion delegate = {});
    bool isChecking() const { return running_ > 0; }

    // The result of the last check that finished.
    const VersionCheckResult& versionDictionary() const { return result_; }
    QString lastVersion() const;
    QString downloadURL() const;

signals:
    void checkFinished(const VersionCheckResult& result);

protected:
    // A newer version was found; called before the delegate hears of it.
    virtual void updateAvailable() {}

private:
    void finish(const QByteArray& body, bool failed, const QString& domain, int code,
                const QString& errorText, const Completion& delegate);

    std::unique_ptr<VersionFetcher> fetcher_;
    QString appVersion_;
    QString languageName_;
    VersionCheckResult result_;
    int running_ = 0;
};
