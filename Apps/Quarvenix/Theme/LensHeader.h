#pragma once

#include <QWidget>

#include <optional>
#include <string>

class QHBoxLayout;

namespace qx::app {

class AboutButton;
class ThemedLabel;

/// The header every lens opens with: its title on the left, a one-line caption pushed to the
/// right, and an information button after the title when there is more to explain. Inside a
/// panel (a container that sets "qxInPanel") the panel already names the lens, so only the
/// caption and the button show, the caption wrapping downwards. Other views (the shadow-books
/// tab) build one directly with the three texts.
class LensHeader : public QWidget {
  Q_OBJECT
 public:
  LensHeader(const QString& title, const QString& caption, std::optional<QString> about = std::nullopt,
             QWidget* parent = nullptr);

  bool inPanel() const { return inPanel_; }
  ThemedLabel* titleLabel() const { return title_; }
  ThemedLabel* captionLabel() const { return caption_; }
  /// None when the header was given no explanation.
  AboutButton* aboutButton() const { return about_; }

 protected:
  bool event(QEvent* event) override;

 private:
  void refresh();
  void alignBaselines();
  QHBoxLayout* row_;
  QWidget* group_;
  ThemedLabel* title_;
  ThemedLabel* caption_;
  QWidget* button_ = nullptr;
  AboutButton* about_ = nullptr;
  bool inPanel_ = false;
};

/// The header a lens builds from its texts, already in the trader's language; a lens without
/// an explanation passes none.
LensHeader* lensHeader(const std::string& title, const std::string& caption,
                       const std::optional<std::string>& about = std::nullopt, QWidget* parent = nullptr);

}  // namespace qx::app
