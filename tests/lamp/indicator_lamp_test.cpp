#include "lamp/indicator_lamp.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "expected_lamp_art.h"
#include "lamp/lamp_compositor.h"
#include "support/paths.h"

namespace {

using Lamp = CIndicatorLamp;

constexpr int kFlashMs = 100;
// Timers never fire early by more than a millisecond or so; late is bounded only generously,
// since a loaded machine may be slow to dispatch.
constexpr qint64 kEarliestMs = kFlashMs - 5;
constexpr qint64 kLatestMs = kFlashMs + 900;
constexpr int kWaitLimitMs = 3000;
constexpr int kMagnification = 8;

// One application for the whole run, gone before main returns so Qt never outlives it.
class QtApplicationEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { m_app = std::make_unique<QApplication>(m_argc, m_argv); }
    void TearDown() override { m_app.reset(); }

  private:
    int m_argc = 1;
    char m_name[20] = "indicator_lamp_test";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

const ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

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

bool WaitUntil(const std::function<bool()>& done, int limitMs = kWaitLimitMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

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

}  // namespace
