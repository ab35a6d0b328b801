#include "platform/Error.h"

#include <gtest/gtest.h>

using platform::Error;

TEST(Error, EqualityIsByDomainAndCode) {
    EXPECT_EQ(Error("d", 1, "one text"), Error("d", 1, "another text"));
    EXPECT_FALSE(Error("d", 1) == Error("d", 2));
    EXPECT_FALSE(Error("d", 1) == Error("e", 1));
}

TEST(Error, LocalizedDescriptionFallsBackToTheGenericText) {
    EXPECT_EQ(Error("NSURLErrorDomain", -1001, "The request timed out.").localizedDescription(),
              "The request timed out.");
    EXPECT_EQ(Error("com.corvana.Halyard", 3).localizedDescription(),
              QString::fromUtf8("The operation couldn\u2019t be completed. (com.corvana.Halyard error 3.)"));
}

TEST(Error, RoundTripsThroughItsPropertyListFormWithUnderlyingError) {
    QVariantMap info{{"NSLocalizedDescription", "outer"}, {"extra", qint64(7)}};
    info.insert(Error::UnderlyingErrorKey, QVariant::fromValue(Error("inner", -5, "inner text")));
    const Error original("outer", 42, info);

    const auto back = Error::fromPropertyList(original.toPropertyList());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, original);
    EXPECT_EQ(back->localizedDescription(), "outer");
    EXPECT_EQ(back->userInfo().value("extra").toLongLong(), 7);
    const auto inner = back->userInfo().value(Error::UnderlyingErrorKey).value<Error>();
    EXPECT_EQ(inner, Error("inner", -5));
    EXPECT_EQ(inner.localizedDescription(), "inner text");
}

TEST(Error, RefusesMalformedPropertyLists) {
    EXPECT_FALSE(Error::fromPropertyList(QVariant()));
    EXPECT_FALSE(Error::fromPropertyList(QVariantMap{{"code", 1}}));
    EXPECT_FALSE(Error::fromPropertyList(QVariantMap{{"domain", "d"}, {"code", "1"}}));
    EXPECT_FALSE(Error::fromPropertyList(QVariantMap{{"domain", "d"}, {"code", true}}));
}

TEST(Expected, HoldsAValueOrAnError) {
    platform::Expected<int> good(3);
    platform::Expected<int> bad(Error("d", 1));
    EXPECT_TRUE(good.ok());
    EXPECT_EQ(*good, 3);
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().code(), 1);
    EXPECT_EQ(bad.valueOr(9), 9);
    platform::Expected<void> done;
    EXPECT_TRUE(done.ok());
}
