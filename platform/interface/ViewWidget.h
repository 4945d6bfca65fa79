#pragma once
// ViewWidget: the Qt widget of a plain BView. It paints by calling the view's drawing code and
// takes drops; input reaches the view through InputRouter.

#include <QWidget>

class BView;

class ViewWidget : public QWidget {
 public:
  explicit ViewWidget(BView* view);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  BView* view_;
};
