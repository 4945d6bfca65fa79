// Window and view geometry: frames in screen and parent coordinates, the follow-edge resizing
// modes, size limits, and what views draw.

#include <condition_variable>
#include <mutex>
#include <thread>

#include <QImage>
#include <QWidget>

#include "GuiTest.h"
#include "RecordingWindow.h"
#include "app/Errors.h"
#include "interface/Alert.h"
#include "interface/View.h"

namespace {

BRect WidgetRect(const QWidget* widget) {
  const QRect g = widget->geometry();
  return BRect(g.left(), g.top(), g.right(), g.bottom());
}

// A view that counts its FrameResized() calls.
class FrameView : public BView {
 public:
  FrameView(BRect frame, uint32 mode, uint32 flags = B_FRAME_EVENTS)
      : BView(frame, "frame", mode, flags) {}
  void FrameResized(float width, float height) override { sizes.emplace_back(width, height); }
  std::vector<std::pair<float, float>> sizes;
};

}  // namespace

struct FollowCase {
  const char* name;
  uint32 mode;
  BRect expected;  // after the window grew by 50 x 20
};

class FollowTest : public GuiTest, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(FollowTest, EdgesFollowTheParent) {
  auto* window = new RecordingWindow("follow", BRect(100, 100, 199, 199), B_DOCUMENT_WINDOW);
  auto* view = new FrameView(BRect(10, 10, 29, 29), GetParam().mode);
  window->AddChild(view);
  window->Show();
  window->ResizeBy(50, 20);
  EXPECT_EQ(view->Frame(), GetParam().expected);
  EXPECT_EQ(WidgetRect(view->Widget()), GetParam().expected);
  // Bounds keep the size, at the view's own origin.
  EXPECT_EQ(view->Bounds(), GetParam().expected.OffsetToCopy(0, 0));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FollowTest,
    ::testing::Values(
        FollowCase{"LeftTop", B_FOLLOW_LEFT_TOP, BRect(10, 10, 29, 29)},
        FollowCase{"None", B_FOLLOW_NONE, BRect(10, 10, 29, 29)},
        FollowCase{"RightBottom", B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, BRect(60, 30, 79, 49)},
        FollowCase{"RightTop", B_FOLLOW_RIGHT | B_FOLLOW_TOP, BRect(60, 10, 79, 29)},
        FollowCase{"All", B_FOLLOW_ALL, BRect(10, 10, 79, 49)},
        FollowCase{"LeftRightBottom", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM, BRect(10, 30, 79, 49)},
        FollowCase{"Centres", B_FOLLOW_H_CENTER | B_FOLLOW_V_CENTER, BRect(35, 20, 54, 39)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GuiTest, NestedViewsFollowTheirOwnParent) {
  auto* window = new RecordingWindow("nested", BRect(100, 100, 299, 199), B_DOCUMENT_WINDOW);
  auto* outer = new FrameView(BRect(10, 10, 109, 59), B_FOLLOW_ALL);
  auto* inner = new FrameView(BRect(80, 5, 99, 24), B_FOLLOW_RIGHT | B_FOLLOW_TOP);
  outer->AddChild(inner);
  window->AddChild(outer);
  window->Show();
  window->ResizeBy(30, 10);
  EXPECT_EQ(outer->Frame(), BRect(10, 10, 139, 69));
  EXPECT_EQ(inner->Frame(), BRect(110, 5, 129, 24));
  EXPECT_EQ(inner->Parent(), outer);
  EXPECT_EQ(outer->Parent(), nullptr);
  EXPECT_EQ(window->FindView("frame"), outer);
  // The frame events come through the window's queue, only for a change of size.
  ASSERT_TRUE(driver_->WaitFor([&] { return !outer->sizes.empty(); }));
  ASSERT_TRUE(driver_->RunUntilIdle());
  EXPECT_EQ(outer->sizes, (std::vector<std::pair<float, float>>{{129, 59}}));
  EXPECT_TRUE(inner->sizes.empty());
}

TEST_F(GuiTest, WindowFrameIsTheContentInScreenCoordinates) {
  auto* window = new RecordingWindow("geometry", BRect(40, 50, 239, 149), B_TITLED_WINDOW);
  auto* view = new BView(BRect(10, 20, 59, 69), "v", B_FOLLOW_NONE, 0);
  window->AddChild(view);
  window->Show();
  EXPECT_EQ(window->Frame(), BRect(40, 50, 239, 149));
  EXPECT_EQ(window->Bounds(), BRect(0, 0, 199, 99));
  EXPECT_EQ(WidgetRect(window->Widget()), BRect(40, 50, 239, 149));
  EXPECT_EQ(view->ConvertToScreen(BPoint(1, 2)), BPoint(51, 72));
  EXPECT_EQ(view->ConvertFromScreen(BPoint(51, 72)), BPoint(1, 2));
  EXPECT_EQ(view->ConvertToParent(BPoint(1, 2)), BPoint(11, 22));
  window->MoveTo(70, 80);
  EXPECT_EQ(window->Frame(), BRect(70, 80, 269, 179));
  EXPECT_EQ(window->ConvertToScreen(BPoint(5, 5)), BPoint(75, 85));
  window->ResizeTo(149, 59);
  EXPECT_EQ(window->Bounds(), BRect(0, 0, 149, 59));
  EXPECT_EQ(window->Widget()->size(), QSize(150, 60));
  ASSERT_TRUE(driver_->WaitFor([&] { return !window->resizes.empty(); }));
  EXPECT_EQ(window->resizes.back(), std::make_pair(149.0f, 59.0f));
}

TEST_F(GuiTest, ArchiveHoldsTheCurrentFrameAndTitle) {
  auto* window =
      new RecordingWindow("archived", BRect(40, 50, 239, 149), B_DOCUMENT_WINDOW, B_NOT_ZOOMABLE);
  window->Show();
  window->MoveTo(60, 70);
  window->SetTitle("renamed");
  BMessage archive;
  ASSERT_EQ(window->Archive(&archive), B_OK);
  BRect frame;
  ASSERT_EQ(archive.FindRect("_frame", &frame), B_OK);
  EXPECT_EQ(frame, BRect(60, 70, 259, 169));
  EXPECT_STREQ(archive.GetString("_title", ""), "renamed");
  EXPECT_EQ(archive.GetInt32("_type", -1), static_cast<int32>(B_DOCUMENT_WINDOW));
  EXPECT_EQ(archive.GetInt32("_flags", -1), static_cast<int32>(B_NOT_ZOOMABLE));
  EXPECT_EQ(window->Archive(nullptr), B_BAD_VALUE);
}

TEST_F(GuiTest, SizeLimitsAndFixedSize) {
  auto* resizable = new RecordingWindow("limits", BRect(10, 10, 209, 109), B_DOCUMENT_WINDOW);
  resizable->SetSizeLimits(100, 300, 50, 150);
  resizable->Show();
  resizable->ResizeTo(1000, 10);
  EXPECT_EQ(resizable->Bounds(), BRect(0, 0, 300, 50));
  EXPECT_EQ(resizable->Widget()->minimumSize(), QSize(101, 51));
  EXPECT_EQ(resizable->Widget()->maximumSize(), QSize(301, 151));

  auto* fixed =
      new RecordingWindow("fixed", BRect(10, 10, 209, 109), B_TITLED_WINDOW, B_NOT_RESIZABLE);
  fixed->Show();
  EXPECT_EQ(fixed->Widget()->minimumSize(), QSize(200, 100));
  EXPECT_EQ(fixed->Widget()->maximumSize(), QSize(200, 100));
  // The program may still resize it.
  fixed->ResizeTo(99, 49);
  EXPECT_EQ(fixed->Widget()->size(), QSize(100, 50));
  EXPECT_EQ(fixed->Widget()->maximumSize(), QSize(100, 50));
}

namespace {

// Draws a filled square, an outline, a clipped fill and a string, and counts its Draw() calls.
class PaintView : public BView {
 public:
  PaintView() : BView(BRect(0, 0, 99, 59), "paint", B_FOLLOW_NONE, B_WILL_DRAW) {
    SetViewColor(255, 255, 255);
  }
  void Draw(BRect) override {
    ++draws;
    SetHighColor(255, 0, 0);
    FillRect(BRect(2, 2, 5, 5));
    SetHighColor(0, 0, 255);
    StrokeRect(BRect(10, 2, 19, 11));
    BRect clip(30, 2, 34, 6);
    ConstrainClippingRegion(&clip);
    SetHighColor(0, 128, 0);
    FillRect(BRect(30, 2, 49, 21));
    ConstrainClippingRegion(nullptr);
    SetHighColor(0, 0, 0);
    DrawString("Hg", BPoint(60, 40));
    penAfterString = PenLocation();
  }
  int draws = 0;
  BPoint penAfterString;
};

bool IsColor(const QImage& image, int x, int y, QRgb rgb) {
  return (image.pixel(x, y) & 0xffffff) == (rgb & 0xffffff);
}

}  // namespace

TEST_F(GuiTest, ViewDrawsWithKitRectangles) {
  auto* window = new RecordingWindow("draw", BRect(20, 20, 119, 79));
  auto* view = new PaintView();
  window->AddChild(view);
  window->Show();
  const QImage image = driver_->Grab(window);
  ASSERT_GT(view->draws, 0);
  // A rectangle from 2 to 5 covers both edges.
  EXPECT_TRUE(IsColor(image, 2, 2, qRgb(255, 0, 0)));
  EXPECT_TRUE(IsColor(image, 5, 5, qRgb(255, 0, 0)));
  EXPECT_TRUE(IsColor(image, 6, 6, qRgb(255, 255, 255)));
  EXPECT_TRUE(IsColor(image, 1, 1, qRgb(255, 255, 255)));
  // The outline is on its edges, the inside stays.
  EXPECT_TRUE(IsColor(image, 10, 2, qRgb(0, 0, 255)));
  EXPECT_TRUE(IsColor(image, 19, 11, qRgb(0, 0, 255)));
  EXPECT_TRUE(IsColor(image, 15, 6, qRgb(255, 255, 255)));
  // The clipped fill stops at the clipping rectangle.
  EXPECT_TRUE(IsColor(image, 34, 6, qRgb(0, 128, 0)));
  EXPECT_TRUE(IsColor(image, 35, 7, qRgb(255, 255, 255)));
  // The text stands on its baseline: ink above y = 40, none well below the descent.
  font_height height;
  view->GetFontHeight(&height);
  bool inkAbove = false;
  bool inkBelow = false;
  for (int x = 58; x < 99; ++x) {
    for (int y = 20; y <= 40; ++y) inkAbove |= qGray(image.pixel(x, y)) < 128;
    for (int y = 42 + static_cast<int>(height.descent) + 1; y < 60; ++y) {
      inkBelow |= qGray(image.pixel(x, y)) < 128;
    }
  }
  EXPECT_TRUE(inkAbove);
  EXPECT_FALSE(inkBelow);
  EXPECT_FLOAT_EQ(view->penAfterString.x, 60 + view->StringWidth("Hg"));
}

TEST_F(GuiTest, InvalidateFromAnotherThreadRedrawsOnTheMainThread) {
  auto* window = new RecordingWindow("worker draw", BRect(20, 20, 119, 79));
  auto* view = new PaintView();
  window->AddChild(view);
  window->Show();
  ASSERT_TRUE(driver_->WaitFor([&] { return view->draws > 0; }));
  const int before = view->draws;
  std::thread worker([&] {
    if (window->Lock()) {
      view->Invalidate(BRect(0, 0, 9, 9));
      window->Unlock();
    }
  });
  worker.join();
  EXPECT_TRUE(driver_->WaitFor([&] { return view->draws > before; }));
}

TEST_F(GuiTest, ViewHeldByAnotherThreadDrawsWhenReleased) {
  auto* window = new RecordingWindow("held", BRect(20, 20, 119, 79));
  auto* view = new PaintView();
  window->AddChild(view);
  window->Show();
  ASSERT_TRUE(driver_->WaitFor([&] { return view->draws > 0; }));
  const int before = view->draws;
  std::mutex mutex;
  std::condition_variable changed;
  bool locked = false;
  bool release = false;
  std::thread holder([&] {
    window->Lock();
    {
      std::lock_guard<std::mutex> lock(mutex);
      locked = true;
    }
    changed.notify_all();
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return release; });
    window->Unlock();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return locked; });
  }
  // The main thread paints without waiting for the holder: the view colour only.
  view->Invalidate();
  const QImage image = driver_->Grab(window);
  EXPECT_EQ(view->draws, before);
  EXPECT_TRUE(IsColor(image, 3, 3, qRgb(255, 255, 255)));
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  holder.join();
  EXPECT_TRUE(driver_->WaitFor([&] { return view->draws > before; }));
}

TEST_F(GuiTest, GrabWritesTheWindowAsPng) {
  auto* window = new RecordingWindow("png", BRect(20, 20, 119, 79));
  window->AddChild(new PaintView());
  window->Show();
  const std::string path = dir_ + "/window.png";
  ASSERT_TRUE(driver_->GrabPng(window, path));
  QImage read;
  ASSERT_TRUE(read.load(QString::fromStdString(path), "PNG"));
  EXPECT_EQ(read.size(), QSize(100, 60));
  EXPECT_TRUE(IsColor(read, 3, 3, qRgb(255, 0, 0)));
}

TEST_F(GuiTest, ViewWaitsToDrawWhileItsWindowIsBusy) {
  auto* window = new RecordingWindow("busy draw", BRect(20, 20, 119, 79));
  auto* view = new PaintView();
  window->AddChild(view);
  window->Show();
  driver_->Grab(window);
  const int before = view->draws;
  ASSERT_GT(before, 0);
  int drawsDuringAlert = -1;
  bool showedViewColor = false;
  window->actions['ASK '] = [](BMessage*) { (new BAlert("Mobek", "Wait", "OK"))->Go(); };
  driver_->AnswerAlert([&](const TestDriver::AlertRecord&) {
    view->Invalidate();
    const QImage image = driver_->Grab(window);
    drawsDuringAlert = view->draws;
    showedViewColor = IsColor(image, 3, 3, qRgb(255, 255, 255));
    return 0;
  });
  window->PostMessage('ASK ');
  ASSERT_TRUE(driver_->WaitFor([&] { return view->draws > before; }));
  EXPECT_EQ(drawsDuringAlert, before);
  EXPECT_TRUE(showedViewColor);
}
