#include "Platform/Desktop/QtChimePlayback.h"

#include <QFile>
#include <QSoundEffect>

#include <iostream>

namespace velquin {
namespace {

// QSoundEffect takes file and resource URLs; anything else is looked for no further.
bool sourceExists(const QUrl &source)
{
    if (source.scheme() == QLatin1String("qrc"))
        return QFile::exists(QLatin1Char(':') + source.path());
    return source.isLocalFile() && QFile::exists(source.toLocalFile());
}

} // namespace

QtChimePlayback::QtChimePlayback(const QUrl &source)
    : m_effect(std::make_unique<QSoundEffect>()), m_sourceExists(sourceExists(source))
{
    // A missing file would only produce a warning per play; leave the effect without a source.
    if (!m_sourceExists)
        return;
    // Where nothing here decodes or plays the file, alerts go on without sound; say so once.
    QObject::connect(m_effect.get(), &QSoundEffect::statusChanged, m_effect.get(), [effect = m_effect.get(), source] {
        if (effect->status() == QSoundEffect::Error)
            std::cerr << "velquin: the chime \"" << source.toString().toStdString()
                      << "\" cannot be played here; alerts stay silent\n";
    });
    m_effect->setSource(source);
}

QtChimePlayback::~QtChimePlayback() = default;

bool QtChimePlayback::hasSound() const { return m_sourceExists && m_effect->status() != QSoundEffect::Error; }

bool QtChimePlayback::isLoading() const { return m_sourceExists && m_effect->status() == QSoundEffect::Loading; }

QObject *QtChimePlayback::statusNotifier() const { return m_effect.get(); }

bool QtChimePlayback::isReady() const { return m_effect->status() == QSoundEffect::Ready; }

void QtChimePlayback::play(double volume)
{
    if (!hasSound())
        return;
    m_effect->setVolume(static_cast<float>(volume));
    m_effect->play();
}

} // namespace velquin
