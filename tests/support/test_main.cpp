#include <QApplication>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <gtest/gtest.h>

#include "model/RandomGenerator.h"

namespace {
// The tests of one folder share one executable; ctest lists them per source file.
// A filter "@stem" selects the tests defined in the file of that stem, so that
// discovery can name each test after its file (see ostrel_tests in cmake/).
void SelectTestsOfFile() {
    const std::string filter = GTEST_FLAG_GET(filter);
    if (filter.empty() || filter[0] != '@') return;
    const std::string stem = filter.substr(1);
    std::string patterns;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(t);
            if (std::filesystem::path(info.file()).stem().string() != stem) continue;
            if (!patterns.empty()) patterns += ':';
            patterns += std::string(info.test_suite_name()) + '.' + info.name();
        }
    }
    // A file without tests selects none (a pattern no test name can match).
    GTEST_FLAG_SET(filter, patterns.empty() ? std::string("-*") : patterns);
}

// The cases of one file share a process: each starts from the same random seed,
// as it would in a process of its own, so that its results do not depend on
// which cases ran before it.
class TSeedEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { RandomGenerator::Seed(12345); }
};
}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Settings written by tests go to a throw-away folder, never the user's.
    qputenv("XDG_CONFIG_HOME", QByteArray("/tmp/ostrel-test-config-") + QByteArray::number(qint64(getpid())));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("OstrelTests"));
    QCoreApplication::setApplicationName(QStringLiteral("ostrel"));
    RandomGenerator::Seed(12345);
    ::testing::InitGoogleTest(&argc, argv);
    SelectTestsOfFile();
    ::testing::UnitTest::GetInstance()->listeners().Append(new TSeedEachTest);
    return RUN_ALL_TESTS();
}
