/*
 * Keeps the user settings in one INI-format QSettings owned by a process-wide instance, and
 * answers a registered default for any key with no stored value. Every read and write of the store
 * and the defaults map takes one mutex, and change signals are emitted only after it is released.
 * An event filter on the store swallows the store's own automatic write while writes are deferred,
 * so the next sync() writes instead.
 */
#include "Settings.h"
#include "SettingsKeys.h"

#include <QEvent>
#include <QMutexLocker>

Settings& Settings::instance()
{
    // Created on first use and never deleted, so no destructor runs at exit.
    static Settings* settings = new Settings; // lives for the whole run, on purpose
    return *settings;
}

Settings::Settings()
    : store_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                         QStringLiteral("Tarsel"), QStringLiteral("Cardexo"))),
      defaults_(settingsDefaults())
{
    // The filter sees the UpdateRequest events QSettings posts to itself to write changes;
    // eventFilter() decides whether they get through.
    store_->installEventFilter(this);
}

QVariant Settings::value(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    // A stored value wins over a default; a key in neither gives an invalid QVariant.
    if (store_->contains(key))
        return store_->value(key);
    return defaults_.value(key);
}

bool Settings::contains(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    // Looks only at the store, so a key that merely has a default answers false.
    return store_->contains(key);
}

void Settings::setValue(const QString& key, const QVariant& value)
{
    {
        QMutexLocker lock(&mutex_);
        store_->setValue(key, value);
    }
    // Emitted outside the lock, so an observer that reads settings in its slot does not lock the
    // non-recursive mutex a second time.
    emit valueChanged(key, value);
}

void Settings::remove(const QString& key)
{
    QVariant fallback;
    {
        QMutexLocker lock(&mutex_);
        // Removing a key that was never stored emits nothing.
        if (!store_->contains(key))
            return;
        store_->remove(key);
        // Observers are told the default the key now falls back to, or an invalid QVariant when it
        // has none.
        fallback = defaults_.value(key);
    }
    emit valueChanged(key, fallback);
}

void Settings::registerDefaults(const QVariantMap& defaults)
{
    QMutexLocker lock(&mutex_);
    // insert() replaces, so registering the same key again keeps the later default.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        defaults_.insert(it.key(), it.value());
}

QVariant Settings::defaultValue(const QString& key) const
{
    QMutexLocker lock(&mutex_);
    return defaults_.value(key);
}

bool Settings::sync()
{
    QMutexLocker lock(&mutex_);
    // Cleared first, so the store's own later writes get through again.
    writesDeferred_ = false;
    store_->sync();
    // A write that failed leaves AccessError or FormatError, giving false.
    return store_->status() == QSettings::NoError;
}

void Settings::deferWritesUntilSync()
{
    // Set without the mutex; the flag is atomic because eventFilter() reads it on the store's
    // thread.
    writesDeferred_ = true;
}

// Returning true swallows the event; events of other objects and other event types always pass.
bool Settings::eventFilter(QObject* watched, QEvent* event)
{
    // The store's own write of what changed; sync() writes it instead.
    return watched == store_.get() && event->type() == QEvent::UpdateRequest && writesDeferred_;
}

bool Settings::boolValue(const QString& key, bool fallback) const
{
    const QVariant v = value(key);
    // Only an unstored key without a default uses the fallback; a stored value goes through
    // QVariant's own conversion.
    if (!v.isValid())
        return fallback;
    // INI files give back "true"/"false" texts; QVariant converts them.
    return v.toBool();
}

qint64 Settings::intValue(const QString& key, qint64 fallback) const
{
    bool ok = false;
    // Unlike boolValue(), a stored value that does not convert, such as "abc", also gives the
    // fallback.
    const qint64 n = value(key).toLongLong(&ok);
    return ok ? n : fallback;
}

double Settings::doubleValue(const QString& key, double fallback) const
{
    bool ok = false;
    const double d = value(key).toDouble(&ok);
    return ok ? d : fallback;
}

QString Settings::stringValue(const QString& key, const QString& fallback) const
{
    const QVariant v = value(key);
    // A stored empty string comes back as is, not as the fallback.
    return v.isValid() ? v.toString() : fallback;
}

QByteArray Settings::dataValue(const QString& key) const
{
    return value(key).toByteArray();
}

QVariantList Settings::listValue(const QString& key) const
{
    return value(key).toList();
}

QVariantMap Settings::mapValue(const QString& key) const
{
    return value(key).toMap();
}

QMetaObject::Connection Settings::observe(const QString& key, QObject* context,
                                          std::function<void(const QVariant&)> onChange)
{
    // Each observer's lambda sees every change of every key and passes on only those of `key`; the
    // returned connection lets the caller disconnect before `context` goes.
    return connect(
        this, &Settings::valueChanged, context,
        [key, onChange = std::move(onChange)](const QString& changed, const QVariant& value) {
            if (changed == key)
                onChange(value);
        });
}

QString Settings::fileName() const
{
    QMutexLocker lock(&mutex_);
    return store_->fileName();
}

#include "moc_Settings.cpp"
