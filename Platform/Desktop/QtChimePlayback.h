#pragma once

#include "Platform/Desktop/ChimePlayback.h"

#include <QString>
#include <QUrl>

#include <memory>

class QSoundEffect;

namespace velquin {

// Plays the chime through Qt Multimedia. The file is decoded once, into memory, when the object
// is made; a missing or undecodable file, or no audio device, leaves it silent. Main thread only.
class QtChimePlayback final : public ChimePlayback {
public:
    // The chime compiled into the application.
    static QUrl defaultSource() { return QUrl(QStringLiteral("qrc:/velquin/soft-chime.wav")); }

    explicit QtChimePlayback(const QUrl &source = defaultSource());
    ~QtChimePlayback() override;

    bool hasSound() const override;
    void play(double volume) override;

    // Still decoding, so neither loaded nor failed yet.
    bool isLoading() const;
    bool isReady() const;
    // Emits statusChanged() as decoding goes on.
    QObject *statusNotifier() const;

private:
    std::unique_ptr<QSoundEffect> m_effect;
    bool m_sourceExists = false;
};

} // namespace velquin
