// The layout check on words as the reader gives them: a paragraph squeezed
// into a column one word wide and words drawn over each other are faults; a
// paragraph, two panes side by side and a list of two-word rows are not; and
// the lines beside a part are those in its rows, outside it.

#include "testing/acceptance/Layout.h"

#include <gtest/gtest.h>

namespace {

using namespace acceptance;

// Words of a row, 12 px high at the top, each as wide as 8 px a letter, a
// space of 5 px between them.
QList<Word> row(int left, int top, const QStringList& texts) {
    QList<Word> words;
    for (const QString& text : texts) {
        words << Word{text, QRect(left, top, 8 * int(text.size()), 12)};
        left += 8 * int(text.size()) + 5;
    }
    return words;
}

QList<Word> rows(const QList<QList<Word>>& each) {
    QList<Word> words;
    for (const QList<Word>& one : each)
        words << one;
    return words;
}

TEST(Layout, FaultsOfAColumnOneWordWideAndOfWordsOverEachOther) {
    const struct {
        const char* name;
        QList<Word> words;
        int faults;
        const char* says;
    } cases[] = {
        {"a column one word wide",
         rows({row(394, 186, {"Something"}), row(394, 206, {"went"}), row(394, 226, {"wrong"}), row(394, 246, {"with"})}), 1,
         "Something / went / wrong / with"},
        {"a paragraph", rows({row(196, 204, {"Something", "went", "wrong", "with", "shared"}), row(196, 224, {"Feedback"})}), 0, ""},
        {"two panes, a column of one word each beside the other's lines",
         rows({row(20, 40, {"Session"}), row(300, 40, {"Verify", "Customer"}), row(20, 60, {"Customer"}), row(300, 60, {"No", "session"})}), 0, ""},
        {"a two-word list", rows({row(27, 70, {"Session", "SST-1"}), row(27, 90, {"Device", "Mac"}), row(27, 110, {"Customer", "c@x"})}), 0, ""},
        {"two lines of one word", rows({row(394, 186, {"Send"}), row(394, 206, {"Feedback"})}), 0, ""},
        {"words over each other", rows({row(406, 156, {"OK"}), row(400, 160, {"Something"})}), 1, "drawn over each other"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const QStringList faults = layoutFaults(each.words);
        EXPECT_EQ(faults.size(), each.faults) << faults.join(u'\n').toStdString();
        if (!faults.isEmpty()) {
            EXPECT_TRUE(faults.first().contains(QLatin1String(each.says))) << faults.first().toStdString();
        }
    }
}

TEST(Layout, TheLinesBesideAPartAreInItsRowsOutsideIt) {
    const QList<Word> words = rows({row(441, 60, {"Verify", "Customer"}), row(535, 111, {"Cancel"}), row(754, 111, {"Retry"}),
                                    row(400, 120, {"Something", "went"}), row(20, 400, {"Later"})});
    const QRect alert(394, 115, 92, 250);
    QStringList beside;
    for (const Line& line : linesBeside(words, alert))
        beside << line.text();
    EXPECT_EQ(beside, QStringList({QStringLiteral("Cancel"), QStringLiteral("Retry")}));
}

} // namespace
