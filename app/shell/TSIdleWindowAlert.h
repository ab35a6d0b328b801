#pragma once

// The small window the application shows when it is brought forward while
// signed in with no advisor window open: a title and a detail text chosen by
// what the advisor may use (screen sharing, shared settings or both), with
// the host application's name in the detail text.
//
// It belongs to the main queue (the main thread), as its widgets do.

#include "platform/WeakPtr.h"

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

class QLabel;
class QWidget;

namespace tessera {

class ApplicationMode;

class TSIdleWindowAlert {
public:
    struct Texts {
        QString detail;
        QString title;
        friend bool operator==(const Texts&, const Texts&) = default;
    };

    // The window of the "TSIdleWindow" builder, with its detail label,
    // naming the host application of how the application runs (held weakly;
    // none names no host in particular).
    explicit TSIdleWindowAlert(const std::shared_ptr<const ApplicationMode>& mode);
    ~TSIdleWindowAlert();
    TSIdleWindowAlert(const TSIdleWindowAlert&) = delete;
    TSIdleWindowAlert& operator=(const TSIdleWindowAlert&) = delete;

    QWidget* window() const { return window_; }
    QLabel* lblDetailText() const { return lblDetailText_; }

    // Chooses and sets the texts (the builder's stay without a profile or
    // without a "tesseraAccess" text).
    void windowDidLoad();

    // The texts for the access, naming the host application: none when the profile is no dictionary or its
    // "tesseraAccess" is not text.
    static std::optional<Texts> textsFor(bool sharedSettingsAccess, const QVariant& profile, const QString& host);

private:
    const platform::SequenceChecker mainQueue_{platform::Queue::main()};
    const std::weak_ptr<const ApplicationMode> mode_;
    QPointer<QWidget> window_;
    QLabel* lblDetailText_ = nullptr;
};

} // namespace tessera
