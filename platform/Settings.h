#pragma once

#include <QMutex>
#include <QObject>
#include <QSettings>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>

// The user defaults: one INI file under the XDG config folder, keys named as the program names
// them. A key that was never stored answers its registered default (or an invalid QVariant);
// contains() tells the two apart. Safe to call from any thread; valueChanged is emitted on the
// thread that wrote the value, so observers that touch widgets pass a context object.
class Settings : public QObject {
    Q_OBJECT
public:
    static Settings& instance();

    QVariant value(const QString& key) const;
    bool contains(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);
    // Fills in defaults for keys that have no stored value; stored values win.
    void registerDefaults(const QVariantMap& defaults);
    QVariant defaultValue(const QString& key) const;
    // Writes pending changes to disk; false when the file could not be written.
    bool sync();
    // Until the next sync(), changes stay in memory: the store no longer writes them on its own
    // at the next turn of the event loop. For a moment when a disk write would keep a person
    // waiting.
    void deferWritesUntilSync();

    bool boolValue(const QString& key, bool fallback = false) const;
    qint64 intValue(const QString& key, qint64 fallback = 0) const;
    double doubleValue(const QString& key, double fallback = 0) const;
    QString stringValue(const QString& key, const QString& fallback = {}) const;
    QByteArray dataValue(const QString& key) const;
    QVariantList listValue(const QString& key) const;
    QVariantMap mapValue(const QString& key) const;

    // Calls `onChange` with the new value each time `key` changes (key-value observation).
    // The call runs on `context`'s thread and stops when `context` is destroyed.
    QMetaObject::Connection observe(const QString& key, QObject* context,
                                    std::function<void(const QVariant&)> onChange);

    QString fileName() const;

signals:
    void valueChanged(const QString& key, const QVariant& value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Settings();
    mutable QMutex mutex_;
    std::atomic<bool> writesDeferred_ = false;
    std::unique_ptr<QSettings> store_;
    QVariantMap defaults_;
};
