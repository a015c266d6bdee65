#include <QApplication>
#include <unistd.h>
#include <gtest/gtest.h>

#include "model/RandomGenerator.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings written by tests go to a throw-away folder, never the user's.
    qputenv("XDG_CONFIG_HOME", QByteArray("/tmp/ostrel-test-config-") + QByteArray::number(qint64(getpid())));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("ostrel"));
    RandomGenerator::Seed(12345);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
