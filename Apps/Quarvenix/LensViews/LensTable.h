#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "LensViews/LensColumns.h"

namespace qx::app {

/// The figures behind a lens's chart, as a small table under it: each bucket's name, trades,
/// result and result per trade. A long table runs on in blocks side by side, as many as the
/// width holds, so that 24 hours take eight rows rather than a page.
class LensTable : public QWidget {
  Q_OBJECT
 public:
  /// `heading` names what the buckets are ("Hour opened", "Token age").
  LensTable(std::string heading, std::vector<LensFigure> figures, QWidget* parent = nullptr);

  const std::vector<LensFigure>& figures() const { return figures_; }
  /// How many blocks of rows the table stands in at `width`: never more than the rows need
  /// (six rows to a block before another starts), never fewer than one.
  int blocksAt(double width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Widths {
    double name = 0;
    double trades = 0;
    double result = 0;
    double perTrade = 0;
    double block() const;
  };
  Widths widths() const;
  double rowHeight() const;
  bool countsTrades() const;

  QString heading_;
  std::vector<LensFigure> figures_;
};

/// The table of `columns` for a lens's stack, its buckets under `heading`; none when no
/// column has trades or a result.
LensTable* lensTable(const std::string& heading, const std::vector<LensColumn>& columns, QWidget* parent = nullptr);

}  // namespace qx::app
