/*
 * Finds the folders tests work with: an environment variable can move the output folder, while the
 * app's folder is fixed when the tests are built.
 */
#include "support/TestOutputFolder.h"

#include <QDir>

namespace velquin::test {

QString outputFolder(const QString &name)
{
    const QByteArray configured = qgetenv("VELQUIN_TEST_OUTPUT_DIR");
    QDir folder(configured.isEmpty() ? QStringLiteral(VELQUIN_BUILD_TEST_OUTPUT_DIR)
                                     : QString::fromLocal8Bit(configured));
    folder.mkpath(name);
    return folder.filePath(name);
}

std::filesystem::path appOutputFolder() { return VELQUIN_APP_OUTPUT_DIR; }

} // namespace velquin::test
