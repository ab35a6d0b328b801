// Image processors built at the same moment, in threads and in processes,
// with the standard frame classifier, whose compiled model they share: every
// construction succeeds. Their text is read by a script: the readers play no
// part in the set-up, and Tesseract's would cost each construction its data's
// loading, which is most of a test's time under the sanitizers.

#include "KelvaneImageProcessor.h"
#include "pipeline/TSVisionTrackerProcessor.h"
#include "platform/Paths.h"
#include "testing/BuildPaths.h"
#include "testing/TemporaryHome.h"
#include "KelvaneTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kelvane;

namespace {

constexpr int constructionsEach = 50;

class ConcurrentSetup : public ::testing::Test {
protected:
    void TearDown() override { KelvaneLoggerInterface::sharedInterface().setLoggerDelegate(nullptr); }

    // The folder of the compiled copy holds that copy alone, whole.
    void expectOneWholeCopy() {
        const auto directory = TSVisionTrackerProcessor::compiledModelDirectory();
        ASSERT_TRUE(directory);
        EXPECT_EQ(QDir(directory.value()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("pwguxbp34t_11493.mlmodelc")});
        EXPECT_TRUE(QDir(directory.value()).entryList({QStringLiteral(".staging-*")}, QDir::AllEntries | QDir::Hidden).isEmpty());
        // Nothing of the compiler's output is left, not even while a processor lives.
        const auto living = make();
        EXPECT_TRUE(living);
        QDirIterator outputs(platform::Paths::temporary(), {QStringLiteral("*.mlmodelc")},
                             QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        EXPECT_FALSE(outputs.hasNext()) << outputs.next().toStdString();
    }

    static platform::Expected<std::unique_ptr<KelvaneImageProcessor>> make() {
        static const KelvaneConfiguration configuration = test::configuration(test::configurationJson(QJsonArray{}));
        return test::makeWithStandardModels(configuration);
    }
    bool create() { return make().ok(); }

    testing_support::TemporaryHome home;
};

} // namespace

TEST_F(ConcurrentSetup, FourThreadsNeverFail) {
    std::atomic<int> failures{0};
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            // All four start together.
            ++ready;
            while (ready.load() < 4)
                std::this_thread::yield();
            for (int i = 0; i < constructionsEach; ++i) {
                if (!create())
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    expectOneWholeCopy();
}

TEST_F(ConcurrentSetup, TwoProcessesNeverFail) {
    std::vector<std::unique_ptr<QProcess>> children;
    for (int p = 0; p < 2; ++p) {
        auto child = std::make_unique<QProcess>();
        child->setProgram(testing_support::besideProgram(QStringLiteral(KELVANE_SETUP_CHILD)));
        child->setArguments({QString::number(constructionsEach)});
        child->setStandardOutputFile(QProcess::nullDevice());
        child->start();
        ASSERT_TRUE(child->waitForStarted());
        children.push_back(std::move(child));
    }
    for (auto& child : children) {
        ASSERT_TRUE(child->waitForFinished(120000));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0) << child->readAllStandardError().toStdString();
    }
    expectOneWholeCopy();
}
