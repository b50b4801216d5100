// SPDX-License-Identifier: MIT
#include "lamp/indicator_lamp.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "expected_lamp_art.h"
#include "lamp/lamp_compositor.h"
#include "lamp/lamp_strip.h"
#include "support/paths.h"
#include "support/qt_events.h"

namespace {

using Lamp = CIndicatorLamp;

constexpr int kFlashMs = 100;
// Timers never fire early by more than a millisecond or so; late is bounded only generously,
// since a loaded machine may be slow to dispatch.
constexpr qint64 kEarliestMs = kFlashMs - 5;
constexpr qint64 kLatestMs = kFlashMs + 900;
constexpr int kMagnification = 8;

// A stand-in dialog whose every pixel differs from its neighbours and from every lamp colour,
// so a transparent pixel that shows anything but the dialog is caught.
uint32_t PatternAt(int x, int y) {
    const uint32_t red = static_cast<uint32_t>(40 + (x * 7) % 50);
    const uint32_t green = static_cast<uint32_t>(60 + (y * 11) % 50);
    const uint32_t blue = static_cast<uint32_t>(90 + ((x + y) * 5) % 50);
    return kOpaque | (red << 16) | (green << 8) | blue;
}

class PatternedWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QImage pattern(width(), height(), QImage::Format_RGB32);
        for (int y = 0; y < height(); ++y) {
            for (int x = 0; x < width(); ++x) {
                pattern.setPixel(x, y, PatternAt(x, y));
            }
        }
        QPainter(this).drawImage(0, 0, pattern);
    }
};

class IndicatorLampTest : public ::testing::Test {
protected:
    static constexpr QRect kLampGeometry{24, 16, 16, 16};

    void SetUp() override {
        m_window.resize(80, 64);
        m_lamp = new Lamp(&m_window);
        m_lamp->setGeometry(kLampGeometry);
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
        // Let the first paint of window and lamp happen before any test looks.
        QCoreApplication::processEvents();
    }

    // What the screen shows, read back from the window system, not rendered anew.
    QImage Screen() const { return m_window.screen()->grabWindow(m_window.winId()).toImage(); }

    // The pattern with the lamp's cell composed in, for the lamp's current client rectangle.
    PixelImage Expected(const Lamp& lamp, int row, int state, int offset) const {
        PixelImage expected(m_window.width(), m_window.height(), 0);
        for (int y = 0; y < expected.height; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                expected.At(x, y) = PatternAt(x, y);
            }
        }
        const QRect area = lamp.geometry();
        lamp::DrawLamp(expected, {area.x(), area.y(), area.width(), area.height()},
                       lamp::StripPixels(), lamp::CellOf(row, state, offset));
        return expected;
    }

    // Every pixel of the window, so stray drawing outside the lamp is caught as well.
    static ::testing::AssertionResult Matches(const QImage& screen, const PixelImage& expected) {
        if (screen.width() < expected.width || screen.height() < expected.height) {
            return ::testing::AssertionFailure()
                   << "screen grab too small: " << screen.width() << " x " << screen.height();
        }
        for (int y = 0; y < expected.height; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                const uint32_t shown = screen.pixel(x, y) & kRgbMask;
                const uint32_t wanted = expected.At(x, y) & kRgbMask;
                if (shown != wanted) {
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") shows " << std::hex << shown
                           << ", expected " << wanted;
                }
            }
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult ShowsOnScreen(int row, int state, int offset) const {
        return Matches(Screen(), Expected(*m_lamp, row, state, offset));
    }

    // The fill colour at the cell's centre as the screen shows it.
    expected_lamp_art::Rgb CentreOnScreen() const {
        const QPoint centre = m_lamp->geometry().topLeft() + QPoint(8, 8);
        const QRgb shown = Screen().pixel(centre);
        return {static_cast<uint8_t>(qRed(shown)), static_cast<uint8_t>(qGreen(shown)),
                static_cast<uint8_t>(qBlue(shown))};
    }

    PatternedWindow m_window;
    Lamp* m_lamp = nullptr;  // owned by m_window
};

TEST_F(IndicatorLampTest, NewLampShowsDarkRedRound) {
    EXPECT_EQ(m_lamp->m_nRow, Lamp::LampRowRed);
    EXPECT_EQ(m_lamp->m_nState, Lamp::LampDark);
    EXPECT_EQ(m_lamp->m_nOffset, Lamp::LampRound);
    EXPECT_FALSE(m_lamp->m_bFlashing);
    EXPECT_TRUE(ShowsOnScreen(0, 1, 0));
    EXPECT_EQ(CentreOnScreen(), (expected_lamp_art::Rgb{128, 0, 0}));
}

TEST_F(IndicatorLampTest, SetLampShowsBrightBlueSquareAtOnce) {
    m_lamp->SetLamp(48, 0, 64);
    EXPECT_EQ(m_lamp->m_nRow, 48);
    EXPECT_EQ(m_lamp->m_nState, 0);
    EXPECT_EQ(m_lamp->m_nOffset, 64);
    EXPECT_TRUE(ShowsOnScreen(48, 0, 64));
    EXPECT_EQ(CentreOnScreen(), (expected_lamp_art::Rgb{0, 0, 255}));
}

TEST_F(IndicatorLampTest, FlashIsBrightAtOnceAndDarkAfterItsPeriod) {
    m_lamp->SetLamp(16, 1, 0);
    QElapsedTimer clock;
    clock.start();
    m_lamp->Flash(kFlashMs);
    EXPECT_EQ(m_lamp->m_nState, Lamp::LampLit);
    EXPECT_TRUE(m_lamp->m_bFlashing);
    EXPECT_TRUE(ShowsOnScreen(16, 0, 0));

    ASSERT_TRUE(WaitUntil([&] { return !m_lamp->m_bFlashing; }));
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, kEarliestMs);
    EXPECT_LE(elapsed, kLatestMs);
    EXPECT_EQ(m_lamp->m_nState, Lamp::LampDark);
    EXPECT_TRUE(ShowsOnScreen(16, 1, 0));
}

TEST_F(IndicatorLampTest, SecondFlashRestartsThePeriod) {
    QElapsedTimer clock;
    clock.start();
    m_lamp->Flash(kFlashMs);
    ASSERT_FALSE(WaitUntil([&] { return !m_lamp->m_bFlashing; }, kFlashMs / 2));
    const qint64 secondFlashAt = clock.elapsed();
    m_lamp->Flash(kFlashMs);

    ASSERT_TRUE(WaitUntil([&] { return !m_lamp->m_bFlashing; }));
    const qint64 sinceSecond = clock.elapsed() - secondFlashAt;
    EXPECT_GE(sinceSecond, kEarliestMs);
    EXPECT_LE(sinceSecond, kLatestMs);
    EXPECT_EQ(m_lamp->m_nState, Lamp::LampDark);
    EXPECT_TRUE(ShowsOnScreen(0, 1, 0));
}

TEST_F(IndicatorLampTest, FlashOfGreyLampEndsDark) {
    m_lamp->SetLamp(32, 2, 64);
    m_lamp->Flash(kFlashMs);
    EXPECT_TRUE(ShowsOnScreen(32, 0, 64));
    ASSERT_TRUE(WaitUntil([&] { return !m_lamp->m_bFlashing; }));
    EXPECT_EQ(m_lamp->m_nState, Lamp::LampDark);
    EXPECT_TRUE(ShowsOnScreen(32, 1, 64));
}

TEST_F(IndicatorLampTest, SetLampDuringFlashShowsAtOnceAndTheFlashStillEndsDark) {
    m_lamp->Flash(kFlashMs);
    m_lamp->SetLamp(48, 2, 64);
    EXPECT_TRUE(ShowsOnScreen(48, 2, 64));
    ASSERT_TRUE(WaitUntil([&] { return !m_lamp->m_bFlashing; }));
    EXPECT_EQ(m_lamp->m_nState, Lamp::LampDark);
    EXPECT_TRUE(ShowsOnScreen(48, 1, 64));
}

// Someone else's timer reaching the lamp must neither end nor disturb its flash.
TEST_F(IndicatorLampTest, ForeignTimerChangesNothing) {
    QObject other;
    const int foreignId = other.startTimer(std::chrono::hours(1));
    ASSERT_NE(foreignId, 0);
    QTimerEvent foreign(foreignId);

    QCoreApplication::sendEvent(m_lamp, &foreign);
    EXPECT_EQ(m_lamp->m_nState, Lamp::LampDark);
    EXPECT_FALSE(m_lamp->m_bFlashing);

    m_lamp->Flash(kFlashMs);
    QCoreApplication::sendEvent(m_lamp, &foreign);
    EXPECT_EQ(m_lamp->m_nState, Lamp::LampLit);
    EXPECT_TRUE(m_lamp->m_bFlashing);
    EXPECT_TRUE(ShowsOnScreen(0, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return !m_lamp->m_bFlashing; }));
    EXPECT_EQ(m_lamp->m_nState, Lamp::LampDark);
}

TEST_F(IndicatorLampTest, EveryPictureComposesOverTheDialogOnScreen) {
    for (int offset : {0, 64}) {
        for (int row : {0, 16, 32, 48}) {
            for (int state : {0, 1, 2}) {
                m_lamp->SetLamp(row, state, offset);
                ASSERT_TRUE(ShowsOnScreen(row, state, offset))
                    << "row " << row << " state " << state << " offset " << offset;
            }
        }
    }
}

TEST_F(IndicatorLampTest, AttachedLampCentresAndClipsByItsSize) {
    struct Case {
        QRect geometry;
        QPoint cellAt;  // in the window
    };
    const Case cases[] = {
        {{4, 4, 12, 13}, {4, 4}},
        {{4, 30, 16, 15}, {4, 30}},
        {{30, 4, 20, 20}, {32, 6}},
        {{56, 30, 17, 17}, {56, 30}},
    };
    m_lamp->hide();
    for (const Case& c : cases) {
        // Let the dialog paint over the previous case's lamp first.
        QCoreApplication::processEvents();
        Lamp attached;
        attached.Attach(&m_window, c.geometry);
        ASSERT_TRUE(attached.isVisible());
        attached.SetLamp(48, 0, 64);
        EXPECT_TRUE(Matches(Screen(), Expected(attached, 48, 0, 64)))
            << c.geometry.width() << " x " << c.geometry.height();
        const QRgb fill = Screen().pixel(c.cellAt + QPoint(8, 8));
        EXPECT_EQ(fill & kRgbMask, 0x0000FFu) << "bright blue fill at the cell's centre";
        if (c.geometry.width() < 13) {
            EXPECT_EQ(Screen().pixel(c.cellAt + QPoint(12, 8)) & kRgbMask,
                      PatternAt(c.cellAt.x() + 12, c.cellAt.y() + 8) & kRgbMask)
                << "the bezel's right edge lies outside the client and is clipped";
        }
    }
}

// The encryption lamp is a hidden control: it keeps its state but shows nothing.
TEST_F(IndicatorLampTest, HiddenLampKeepsItsStateAndDrawsNothing) {
    m_lamp->hide();
    QCoreApplication::processEvents();
    m_lamp->SetLamp(32, 0, 64);
    EXPECT_EQ(m_lamp->m_nState, Lamp::LampLit);
    const QImage screen = Screen();
    for (int y = 0; y < m_window.height(); ++y) {
        for (int x = 0; x < m_window.width(); ++x) {
            ASSERT_EQ(screen.pixel(x, y) & kRgbMask, PatternAt(x, y) & kRgbMask)
                << "at (" << x << ", " << y << ")";
        }
    }
}

TEST_F(IndicatorLampTest, ClickIsSignalled) {
    int clicks = 0;
    QObject::connect(m_lamp, &Lamp::clicked, [&] { ++clicks; });
    QTest::mouseClick(m_lamp, Qt::LeftButton);
    QTest::mouseClick(m_lamp, Qt::RightButton);
    EXPECT_EQ(clicks, 1);
}

// The operations block the event loop while they talk to the target; whatever they set must be
// on screen then, and a flash stays bright until the loop runs again.
TEST_F(IndicatorLampTest, PaintsOnScreenInsideABlockingHandler) {
    constexpr int kShortFlashMs = 10;
    constexpr auto kBlockFor = std::chrono::milliseconds(60);
    bool handled = false;
    ::testing::AssertionResult setShown = ::testing::AssertionFailure();
    ::testing::AssertionResult flashShown = ::testing::AssertionFailure();
    int stateWhileBlocked = -1;
    QTimer::singleShot(0, &m_window, [&] {
        m_lamp->SetLamp(48, 0, 64);
        setShown = ShowsOnScreen(48, 0, 64);
        m_lamp->SetLamp(16, 1, 0);
        m_lamp->Flash(kShortFlashMs);
        std::this_thread::sleep_for(kBlockFor);
        stateWhileBlocked = m_lamp->m_nState;
        flashShown = ShowsOnScreen(16, 0, 0);
        handled = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return handled; }));
    EXPECT_TRUE(setShown) << "SetLamp inside the handler";
    EXPECT_TRUE(flashShown) << "Flash inside the handler, after its period ran out";
    EXPECT_EQ(stateWhileBlocked, Lamp::LampLit);
    ASSERT_TRUE(WaitUntil([&] { return !m_lamp->m_bFlashing; }));
    EXPECT_TRUE(ShowsOnScreen(16, 1, 0));
}

// A bitmap a person can open: Qt's own BMP reader sees the same pixels as ours.
TEST(LampStripBitmap, OpensInAnOrdinaryImageReader) {
    const std::span<const uint8_t> file = lamp::StripBmpFile();
    const QImage opened = QImage::fromData(file.data(), static_cast<int>(file.size()), "BMP");
    ASSERT_FALSE(opened.isNull());
    EXPECT_EQ(opened.format(), QImage::Format_Indexed8) << "a palette bitmap";
    EXPECT_EQ(opened.colorCount(), 16);
    const PixelImage& strip = lamp::StripPixels();
    ASSERT_EQ(opened.size(), QSize(strip.width, strip.height));
    for (int y = 0; y < strip.height; ++y) {
        for (int x = 0; x < strip.width; ++x) {
            ASSERT_EQ(opened.pixel(x, y) & kRgbMask, strip.At(x, y) & kRgbMask)
                << "at (" << x << ", " << y << ")";
        }
    }
}

// All 24 lamps side by side on a plain dialog, read back from the screen and kept, magnified,
// as a picture for people to look at.
TEST(IndicatorLampArtefact, AllTwentyFourLampsMagnified) {
    constexpr int kPitch = 20;
    constexpr int kMargin = 4;
    QWidget dialog;
    dialog.resize(kMargin * 2 + kPitch * 3, kMargin * 2 + kPitch * 8);
    struct Placed {
        Lamp* lamp;
        int row, state, offset;
    };
    std::vector<Placed> lamps;
    for (int offset : {0, 64}) {
        for (int row : {0, 16, 32, 48}) {
            for (int state : {0, 1, 2}) {
                const int line = offset / 16 + row / 16;
                auto* lamp = new Lamp(&dialog);
                lamp->setGeometry(kMargin + state * kPitch, kMargin + line * kPitch, 16, 16);
                lamp->SetLamp(row, state, offset);
                lamps.push_back({lamp, row, state, offset});
            }
        }
    }
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();

    const QImage screen = dialog.screen()->grabWindow(dialog.winId()).toImage();
    const QRgb background = screen.pixel(1, 1) & kRgbMask;
    for (const Placed& p : lamps) {
        const QPoint origin = p.lamp->geometry().topLeft();
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const expected_lamp_art::Rgb want =
                    expected_lamp_art::CellPixel(p.row, p.state, p.offset, x, y);
                const QRgb wantRgb = want == expected_lamp_art::kKey
                                         ? background
                                         : qRgb(want.red, want.green, want.blue) & kRgbMask;
                ASSERT_EQ(screen.pixel(origin + QPoint(x, y)) & kRgbMask, wantRgb)
                    << "row " << p.row << " state " << p.state << " offset " << p.offset << " at ("
                    << x << ", " << y << ")";
            }
        }
    }

    const std::string path = test_paths::ArtefactDir() + "/lamps_8x.png";
    const QImage magnified = screen.scaled(screen.size() * kMagnification, Qt::IgnoreAspectRatio,
                                           Qt::FastTransformation);
    ASSERT_TRUE(magnified.save(QString::fromStdString(path), "PNG")) << path;
    std::printf("24 lamps, magnified %dx: %s\n", kMagnification, path.c_str());
}

}  // namespace
