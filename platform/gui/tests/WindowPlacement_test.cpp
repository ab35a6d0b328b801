// A new window beside the one of another application it would cover.

#include "platform/gui/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

using platform::placedBeside;

TEST(WindowPlacement, ANewWindowGoesBesideTheWindowItWouldCover) {
    const QRect screen(0, 0, 2560, 1440);
    const QRect window(0, 0, 1280, 800);
    const struct {
        const char* name;
        QRect frame;
        QList<QRect> others;
        QRect screen;
        QPoint placed;
    } rows[] = {
        {"nothing under it", window, {}, screen, {0, 0}},
        {"beside another that it touches little", window, {QRect(1200, 0, 1280, 800)}, screen, {0, 0}},
        {"exactly over another: to its right", window, {window}, screen, {1280, 0}},
        {"no room to the right: below", window, {window}, QRect(0, 0, 1600, 1700), {0, 800}},
        {"no room at all: the farthest corner", window, {window}, QRect(0, 0, 1600, 1000), {320, 200}},
        {"no room, the other at the right: the left corner", QRect(320, 200, 1280, 800), {QRect(320, 200, 1280, 800)},
         QRect(0, 0, 1600, 1000), {0, 0}},
        {"past two windows", window, {window, QRect(1280, 0, 1280, 800)}, QRect(0, 0, 4000, 1000), {2560, 0}},
        {"a small window over a large one", QRect(100, 100, 400, 300), {window}, screen, {1280, 100}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(placedBeside(row.frame, row.others, row.screen), row.placed) << row.name;
}

} // namespace
