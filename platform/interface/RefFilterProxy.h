#pragma once
// RefFilterProxy: lets a BRefFilter decide which entries a file panel's dialog lists.

#include <QSortFilterProxyModel>

class BRefFilter;

class RefFilterProxy : public QSortFilterProxyModel {
 public:
  RefFilterProxy(BRefFilter* filter, QObject* parent);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  BRefFilter* filter_;
};
