// Raw values of the exported enumerations, the framework's error and the
// process-wide logger.

#include "KelvaneError.h"
#include "KelvaneLoggerInterface.h"
#include "KelvaneTypes.h"
#include "KelvaneTestSupport.h"

#include <gtest/gtest.h>

using namespace kelvane;

// Looking up a raw value is an exact match: "INVALID" names a case, "Invalid" does not.
TEST(PublicTypes, RawValuesRoundTripAndRejectEverythingElse) {
    EXPECT_EQ(fromRawValue<PiiTypes>(QStringLiteral("None")), PiiTypes::None);
    EXPECT_EQ(fromRawValue<PiiTypes>(QStringLiteral("INVALID")), PiiTypes::INVALID);
    // Pins the numbers themselves, so a case inserted ahead of these two fails here.
    EXPECT_EQ(static_cast<int>(PiiTypes::INVALID), 18);
    EXPECT_EQ(static_cast<int>(PiiTypes::None), 19);
    // Near misses: other capitals, a null string and a trailing blank.
    for (const QString& text : {QStringLiteral("Invalid"), QString(), QStringLiteral("creditcard"), QStringLiteral("CreditCard ")})
        EXPECT_FALSE(fromRawValue<PiiTypes>(text)) << text.toStdString();
    // Also catches two types sharing one raw value, as the lookup could return only one of them.
    for (PiiTypes type : allPiiTypes())
        EXPECT_EQ(fromRawValue<PiiTypes>(rawValue(type)), type);

    // Here the raw value differs from the enumerator's name, which must therefore not be accepted.
    EXPECT_FALSE(fromRawValue<IMEICreditCardType>(QStringLiteral("AmericanExpress")));
    EXPECT_EQ(fromRawValue<IMEICreditCardType>(QStringLiteral("AMERICAN EXPRESS")), IMEICreditCardType::AmericanExpress);
    EXPECT_EQ(rawValue(IMEICreditCardType::Discover), QStringLiteral("DISCOVER"));

    EXPECT_EQ(rawValue(ImageProcessorResult::InvalidFrame), QStringLiteral("InvalidFrame"));
    EXPECT_EQ(fromRawValue<ExplicitContentType>(QStringLiteral("HumanAnatomy")), ExplicitContentType::HumanAnatomy);
    EXPECT_EQ(caseName(PIIQuadrant::TopRightBottmLeft), QStringLiteral("TopRightBottmLeft"));
}

TEST(PublicTypes, InitializationErrorDescribesItselfWithItsMessage) {
    const KelvaneError error = KelvaneError::initilizationError(QStringLiteral("CoreML model not found"));
    EXPECT_EQ(error.errorDescription(), QStringLiteral("CoreML model not found"));

    const platform::Error bridged = error.toError();
    EXPECT_EQ(bridged.domain(), QStringLiteral("Kelvane.KelvaneError"));
    EXPECT_EQ(bridged.code(), 0);
    EXPECT_EQ(bridged.localizedDescription(), QStringLiteral("CoreML model not found"));
    const auto back = KelvaneError::fromError(bridged);
    // Stops the test here if the conversion back gave nothing, since the next line dereferences
    // it.
    ASSERT_TRUE(back);
    EXPECT_EQ(back->message(), QStringLiteral("CoreML model not found"));
}

// Every message reaches the delegate; standard output gets the information
// lines, and the debug lines only when no delegate keeps them.
TEST(Logger, HandsEveryMessageToTheDelegateAndPrintsWhatItDoesNotKeep) {
    KelvaneLoggerInterface& logger = KelvaneLoggerInterface::sharedInterface();
    // The logger is shared by the whole process, and a delegate left in place would keep the debug
    // line from being printed.
    logger.setLoggerDelegate(nullptr);
    QByteArray written;
    {
        test::StandardOutputCapture capture;
        logger.logInfo(QStringLiteral("first line"));
        logger.logDebug(QStringLiteral("first detail"));
        // Ends the capture before the comparison, so that a failure is reported on the real
        // output.
        written = capture.text();
    }
    EXPECT_EQ(written, QByteArray("first line\nfirst detail\n"));

    auto delegate = std::make_shared<test::RecordingDelegate>();
    logger.setLoggerDelegate(delegate);
    {
        test::StandardOutputCapture capture;
        logger.logDebug(QStringLiteral("second line"));
        logger.logInfo(QStringLiteral("third line"));
        written = capture.text();
    }
    // The information line goes both ways, the debug line to the delegate alone, though it was
    // logged first.
    EXPECT_EQ(written, QByteArray("third line\n"));
    EXPECT_EQ(delegate->messages(), (QStringList{QStringLiteral("second line"), QStringLiteral("third line")}));
    EXPECT_EQ(delegate->levels(), (QList<KelvaneLogLevel>{KelvaneLogLevel::debug, KelvaneLogLevel::info}));
    // The checks above are EXPECTs, which do not end the test, so the delegate is removed for
    // later tests even when one fails.
    logger.setLoggerDelegate(nullptr);
}
