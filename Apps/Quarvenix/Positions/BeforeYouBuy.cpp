/*
 * Turns a pasted token address or link, or a recent trade, into one asset and shows the answer of
 * a pre-trade check below the field. Text is parsed first, and a pool link is resolved to its
 * token before the check starts; each started check is held in asked_, and the look is noted
 * before the check is requested. Answers come back through callbacks and count only while input_
 * or asked_ still matches the value captured with the request. What appears is derived in state()
 * from unreadable_, result_, asked_ and nothing_, so code that changes these has to end in
 * refresh(). There is no locking, so callbacks must arrive on the GUI thread.
 */
#include "Positions/BeforeYouBuy.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "Foundation/L10n.h"
#include "Model/Async.h"
#include "Model/Positions/PositionsModel.h"
#include "Model/Published.h"
#include "Model/Review/ReviewModel.h"
#include "Model/ReviewActor.h"
#include "Model/Seals/SealsModel.h"
#include "Positions/PreTradeResult.h"
#include "PreTrade/TokenChoice.h"
#include "Records/Review.h"
#include "Sample/Sample.h"
#include "Theme/Components.h"
#include "Theme/RenderMode.h"
#include "Theme/Tabs.h"
#include "Theme/TextFit.h"
#include "Theme/TextZoom.h"
#include "Theme/Theme.h"

namespace qx::app {

namespace {

ThemedLabel* beforeBuyText(const std::string& text, double size, PaletteColor tint, QWidget* parent) {
  auto* label = new ThemedLabel(qtext(text), size, QFont::Normal, tint, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

ThemedLabel* beforeBuySymbol(std::string_view name, double size, PaletteColor tint, QWidget* parent) {
  // A name without a glyph gives an empty label instead of a null pointer, so callers can add it
  // to a layout unchecked.
  auto* label = new ThemedLabel(symbolGlyph(name).value_or(QString()), size, QFont::Normal, tint, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

/// A small spinning arc while a check runs; it stands still while the harness draws images.
/// The recent tokens menu's button: a clock arrow on a surface square with a hairline edge,
/// opening its menu at once and drawing no menu arrow.
class RecentTokensButton : public QToolButton {
 public:
  explicit RecentTokensButton(QWidget* parent) : QToolButton(parent) {
    setPopupMode(QToolButton::InstantPopup);
    // Rounded up so that a fractional zoom never clips the glyph; the size is worked out once, at
    // construction.
    const int side = static_cast<int>(std::ceil(zoomed(30)));
    setFixedSize(side, side);
    setCursor(Qt::PointingHandCursor);
    TextFit::paintsOwnText(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(0.45);
    // The half-pixel inset centres the 1-wide pen on whole pixels, which keeps the edge sharp and
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 1));
    painter.setBrush(Theme::color(underMouse() && isEnabled() ? PaletteColor::selectedRow : PaletteColor::surface));
    painter.drawRoundedRect(box, 8, 8);
    painter.setFont(Theme::ui(13));
    painter.setPen(Theme::color(PaletteColor::body));
    TextFit::draw(painter, QRectF(rect()), Qt::AlignCenter, symbolGlyph("clock.arrow.circlepath").value_or(QString()),
                  "BeforeYouBuy recent", TextFit::Measure::ink);
  }
};

// Shows that a check is running. The timer is a child of the widget, so it ends with the status
// view that holds it. While images are drawn no timer is made and turn_ stays 0, so each image
// shows the arc in the same place.
class CheckSpinner : public QWidget {
 public:
  explicit CheckSpinner(QWidget* parent) : QWidget(parent) {
    const int side = static_cast<int>(std::ceil(zoomed(14)));
    setFixedSize(side, side);
    if (!RenderMode::drawingImages()) {
      auto* timer = new QTimer(this);
      connect(timer, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms each make one turn in about a second; 330 + 30 wraps
        // to 0.
        turn_ = (turn_ + 30) % 360;
        update();
      });
      timer->start(80);
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 2-wide stroke reaches 1 beyond the circle's line, so an inset of 1.5 keeps it within the
    // widget.
    const QRectF circle = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(Theme::color(PaletteColor::hairline), 2));
    painter.drawEllipse(circle);
    QPen arc(Theme::color(PaletteColor::muted), 2);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // therefore starts at the top and its negative span runs clockwise; with turn_ at 30 it starts
    // at 60 degrees, or 960, and spans -1600.
    painter.drawArc(circle, (90 - turn_) * 16, -100 * 16);
  }

 private:
  int turn_ = 0;
};

}  // namespace

// Binds the section to the models. The callbacks reach the models when they are called, while the
// networks, the default network and the recent trips are read once here, so a section already
// built does not follow later changes to them.
BeforeYouBuy::Services BeforeYouBuy::services(const Published& published, ReviewModel& reviewModel,
                                              PositionsModel& positionsModel, SealsModel& sealsModel) {
  // The model outlives every panel the shell builds over it; the section guards itself.
  Services services;
  services.noteLook = [&positionsModel](const AssetID& asset, std::function<void()> done) {
    positionsModel.noteLook(asset, Look::Source::menuBar, std::nullopt, std::move(done));
  };
  services.check = [&positionsModel](const AssetID& asset, std::function<void(std::optional<PreTradeCheck>)> done) {
    positionsModel.checkToken(asset, std::nullopt, std::move(done));
  };
  services.resolve = [&reviewModel](const TokenLink& link, std::function<void(std::optional<AssetID>)> done) {
    // The task captures its own shared pointer, so the actor lives until the lookup ends even if
    // the model lets go of it. Without an actor the answer comes at once, before resolve returns.
    const std::shared_ptr<ReviewActor> actor = *reviewModel.reviewer;
    if (!actor) return done(std::nullopt);
    Task<std::optional<AssetID>>::start([actor, link](std::stop_token) { return actor->resolve(link); },
                                        [done = std::move(done)](Task<std::optional<AssetID>>::Outcome outcome) {
                                          // An outcome that holds no value yields a null pointer
                                          // here, so a failed lookup reaches the caller exactly
                                          // like a pool without a known token.
                                          auto* token = std::get_if<std::optional<AssetID>>(&outcome);
                                          done(token ? *token : std::nullopt);
                                        });
  };
  services.networks = PreTrade::tokenNetworks(*published.wallets);
  services.defaultNetwork = positionsModel.defaultTokenNetwork();
  services.recent = PreTrade::recentTokens(*published.review ? (*published.review)->trips : std::vector<RoundTrip>{});
  // For the sample data keep stays an empty function, which is handed on to the result view as it
  // is.
  if (!published.showsSample()) services.keep = [&sealsModel](const TradePlan& plan) { sealsModel.keepPlan(plan); };
  return services;
}

BeforeYouBuy::BeforeYouBuy(Services services, QWidget* parent) : QWidget(parent), services_(std::move(services)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(new SectionLabel(qtext(L10n("Before you buy")), this));

  // The field and the recent tokens menu.
  auto* input = new QHBoxLayout;
  input->setSpacing(6);
  auto* inner = new QWidget(this);
  auto* across = new QHBoxLayout(inner);
  // With the chrome's own inset of 6 the field's content starts 9 in and ends 5 before
  // the edge.
  across->setContentsMargins(3, 0, 0, 0);
  across->setSpacing(7);
  auto* clip = beforeBuySymbol("doc.on.clipboard", 13, PaletteColor::muted, inner);
  clip->setAccessibleName(QString());
  across->addWidget(clip);
  field_ = new QLineEdit(inner);
  field_->setFrame(false);
  field_->setAttribute(Qt::WA_MacShowFocusRect, false);
  field_->setAccessibleName(qtext(L10n("Token address")));
  field_->setPlaceholderText(qtext(L10n("Paste a token address or link")));
  field_->setToolTip(plainToolTip(L10n("Paste a token address or link, then press Return")));
  field_->setFont(Theme::ui(12.5));
  QPalette clearGround = field_->palette();
  clearGround.setColor(QPalette::Base, Qt::transparent);
  field_->setPalette(clearGround);
  across->addWidget(field_, 1);
  keycap_ = new Keycap(QStringLiteral("\u21A9"), inner);
  across->addWidget(keycap_);
  // The ring follows the text field's focus, not that of the row around it.
  auto* chrome = new FieldChrome(inner, 8, false, this);
  chrome->setFixedHeight(static_cast<int>(std::ceil(zoomed(32))));
  // Held as a plain QWidget pointer; eventFilter casts it back, so only a FieldChrome may be
  // stored here.
  chrome_ = chrome;
  field_->installEventFilter(this);
  input->addWidget(chrome, 1);

  recent_ = new RecentTokensButton(this);
  recent_->setToolTip(plainToolTip(L10n("Check a token from your recent trades")));
  recent_->setAccessibleName(qtext(L10n("Check a token from your recent trades")));
  // QToolButton::setMenu does not take ownership, so the button is made the menu's parent to have
  // it deleted along with it.
  auto* menu = new QMenu(recent_);
  for (const RoundTrip& trip : services_.recent) {
    const QString title = qtext(trip.symbol + " \u00B7 " + trip.asset.network.name());
    const AssetID asset = trip.asset;
    menu->addAction(title, this, [this, asset] {
      // check(asset) does not raise input_ itself, so it is done here; otherwise a pool lookup
      // still under way could replace the token just picked.
      ++input_;
      check(asset);
    });
  }
  recent_->setMenu(menu);
  recent_->setEnabled(!services_.recent.empty());
  input->addWidget(recent_);
  column->addLayout(input);

  // The network of a bare EVM address, while more than one is possible.
  picker_ = new QComboBox(this);
  picker_->setAccessibleName(qtext(L10n("Network")));
  // Items are added in the order of services_.networks, and both the handler below and refresh()
  // use the combo's index as an index into that list. The signal is connected only afterwards,
  // because adding the first item already changes the current index and would count as a pick.
  for (const Network& network : services_.networks) picker_->addItem(qtext(network.name()), qtext(network.id()));
  picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  connect(picker_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // refresh() also moves the selection, and updatingPicker_ keeps that from being stored as the
    // trader's choice.
    if (updatingPicker_ || index < 0 || index >= static_cast<int>(services_.networks.size())) return;
    // A pick starts no check; it is used the next time the field is submitted.
    picked_ = services_.networks[static_cast<std::size_t>(index)];
  });
  column->addWidget(picker_, 0, Qt::AlignLeft);

  status_ = new QVBoxLayout;
  status_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(status_);

  connect(field_, &QLineEdit::returnPressed, this, [this] { check(); });
  // textEdited is emitted for the trader's typing but not for setText(), so filling in the address
  // from check(asset) does not count as new input. textChanged below covers both cases.
  connect(field_, &QLineEdit::textEdited, this, [this] { ++input_; });
  connect(field_, &QLineEdit::textChanged, this, [this] { refresh(); });
  // Comes last because refresh() uses the keycap, the picker and the status layout, which must all
  // exist by then.
  refresh();
}

std::string BeforeYouBuy::trimmed() const { return field_->text().trimmed().toStdString(); }

// picked_ may hold a network that is not on offer, since check(asset) stores the network of any
// EVM token. Such a value is passed over and the default applies.
Network BeforeYouBuy::evm() const {
  if (picked_) {
    for (const Network& network : services_.networks)
      if (network == *picked_) return network;
  }
  return services_.defaultNetwork;
}

BeforeYouBuy::State BeforeYouBuy::state() const {
  // The message belongs to the exact text that was refused: after "abc" is refused, typing "abcd"
  // hides it and going back to "abc" shows it again. It is tried first because a failed pool
  // lookup leaves an earlier result in place, which reappears once the text is edited.
  if (unreadable_ && *unreadable_ == trimmed()) return State::unreadable;
  if (result_) return State::result;
  if (!asked_) return State::idle;
  return nothing_ ? State::nothing : State::checking;
}

PreTradeResult* BeforeYouBuy::resultView() const {
  // The search is recursive, which it has to be, as the result sits inside a scroll view.
  return statusView_ ? statusView_->findChild<PreTradeResult*>() : nullptr;
}

void BeforeYouBuy::check() {
  const std::string text = trimmed();
  // Return on an empty field changes nothing, so a result already shown stays.
  if (text.empty()) return;
  // Raised before the pool branch copies it, so this submission gets its own number and any
  // earlier lookup becomes stale.
  ++input_;
  const auto link = TokenLink::parse(text, evm());
  if (!link) {
    unreadable_ = text;
    // With asked_ empty, a check still on its way fails the comparison in run() and cannot cover
    // the message.
    asked_.reset();
    nothing_ = false;
    setResult(std::nullopt, std::nullopt);
    return;
  }
  if (const auto* pool = link->asPool()) {
    // The lookup is not cancelled by later input, but its answer only counts while nothing
    // newer was typed, picked or submitted: a late answer must not replace a newer check.
    const long long input = input_;
    QPointer<BeforeYouBuy> self(this);
    // Until this answers, asked_ and result_ are left alone, so no progress line appears for the
    // lookup itself. If it started with input_ at 4 and the trader types one character, input_ is
    // 5 and the answer is dropped. The QPointer covers the section being destroyed meanwhile.
    services_.resolve(TokenLink::pool(pool->network, pool->address), [self, input, text](std::optional<AssetID> token) {
      if (!self || input != self->input_) return;
      if (token) return self->check(*token);
      self->unreadable_ = text;
      self->refresh();
    });
    return;
  }
  check(*link->asToken());
}

void BeforeYouBuy::check(const AssetID& asset) {
  // The native asset's marker is not an address to show, so the field keeps its text in that case.
  if (asset.address != AssetID::kNative) {
    field_->setText(qtext(asset.address));
    // Puts the start of a long address in view instead of its end.
    field_->setCursorPosition(0);
  }
  // Makes evm(), and with it the picker, follow the network actually being checked.
  if (asset.network.family() == Network::Family::evm) picked_ = asset.network;
  unreadable_.reset();
  nothing_ = false;
  // Asking for the same token again while a request is held gives it the next number, say 1 after
  // 0, so the first answer no longer equals asked_ and is dropped.
  const long long n = asked_ ? asked_->n + 1 : 0;
  asked_ = Ask{asset, n};
  // Must come before run(): a service may answer at once, and resetting afterwards would wipe that
  // answer.
  setResult(std::nullopt, std::nullopt);
  run();
}

void BeforeYouBuy::run() {
  if (!asked_) return;
  const Ask ask = *asked_;
  QPointer<BeforeYouBuy> self(this);
  // The check is requested from inside this callback, so it starts only once the look has been
  // noted.
  services_.noteLook(ask.asset, [self, ask] {
    if (!self) return;
    self->services_.check(ask.asset, [self, ask](std::optional<PreTradeCheck> check) {
      // A newer check began, the section was cleared, or the panel closed: this answer is
      // for a question nobody asks any more.
      if (!self || !self->asked_ || !(*self->asked_ == ask)) return;
      // Set before setResult(), which refreshes the view from it and also moves the answer away.
      self->nothing_ = !check;
      self->setResult(std::move(check), ask.asset.network);
    });
  });
}

void BeforeYouBuy::clear() {
  // QLineEdit::clear() does not emit textEdited, so pending pool lookups have to be made stale by
  // hand.
  ++input_;
  field_->clear();
  asked_.reset();
  unreadable_.reset();
  nothing_ = false;
  setResult(std::nullopt, std::nullopt);
}

// The one place that writes result_. The view is refreshed before the signal goes out, so a
// listener finds the status area up to date. The signal is sent only when a result appears or goes
// away; since check(asset) empties the result first, a repeated check reports false and then true.
void BeforeYouBuy::setResult(std::optional<PreTradeCheck> check, const std::optional<Network>& network) {
  const bool was = result_.has_value();
  if (check && network) result_.emplace(std::move(*check), *network);
  else result_.reset();
  refresh();
  if (was != result_.has_value()) emit checkedChanged(result_.has_value());
}

bool BeforeYouBuy::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
    static_cast<FieldChrome*>(chrome_)->setFocused(event->type() == QEvent::FocusIn);
  // The event is passed on, so the field still handles its own focus change.
  return QWidget::eventFilter(watched, event);
}

void BeforeYouBuy::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  emit checkedChanged(false);
}

void BeforeYouBuy::refresh() {
  const std::string text = trimmed();
  keycap_->setVisible(!text.empty());
  const bool bare = Network::familyOf(text) == Network::Family::evm;
  picker_->setVisible(bare && services_.networks.size() >= 2);
  // setCurrentIndex() emits its signal before it returns, so the flag needs to cover just this
  // loop.
  updatingPicker_ = true;
  const Network chosen = evm();
  for (std::size_t i = 0; i < services_.networks.size(); ++i)
    if (services_.networks[i] == chosen) picker_->setCurrentIndex(static_cast<int>(i));
  updatingPicker_ = false;

  // The status area keeps its view while the state is the same; a result is rebuilt only
  // when a new one arrives, so editing the text keeps a plan form the trader is filling in.
  const State now = state();
  // The key is the state's number, followed for a result by the check's number: the fourth check
  // in a row gives "1:3". Other states carry no number, so a second check begun while one is
  // running keeps the same spinner.
  const QString key = QString::number(static_cast<int>(now)) + QStringLiteral(":") +
                      (now == State::result ? QString::number(asked_ ? asked_->n : -1) : QString());
  if (statusView_ && statusView_->property("qxState").toString() == key) return;
  if (statusView_) {
    // Later, not now: the old view may hold the button whose click got here.
    status_->removeWidget(statusView_);
    statusView_->hide();
    statusView_->deleteLater();
  }
  // The button belonged to the old view, so the pointer is dropped before that view is deleted;
  // only the nothing state sets it again.
  nothingAction_ = nullptr;
  statusView_ = new QWidget(this);
  statusView_->setProperty("qxState", key);
  auto* box = new QHBoxLayout(statusView_);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(8);
  switch (now) {
    case State::unreadable:
      box->addWidget(beforeBuyText(L10n("Vornacle can't read this token address."), 12, PaletteColor::loss, statusView_), 1);
      break;
    case State::result: {
      std::optional<AssetID> asset;
      if (asked_) asset = asked_->asset;
      auto* view = new PreTradeResult(result_->first, result_->second, text, [this] { clear(); }, asset, services_.keep);
      auto* scroll = new BoundedScroll(270, view, statusView_);
      // Named for a screen reader: it takes the focus to scroll the check with the keys.
      scroll->setAccessibleName(qtext(L10n("The token's check")));
      box->addWidget(scroll, 1);
      break;
    }
    case State::idle:
      box->addWidget(beforeBuyText(L10n("Your rules check it before you buy."), 11, PaletteColor::muted, statusView_), 1);
      break;
    case State::checking:
      box->addWidget(new CheckSpinner(statusView_));
      box->addWidget(beforeBuyText(L10n("Checking token against your rules…"), 12, PaletteColor::muted, statusView_), 1);
      break;
    case State::nothing: {
      // Without a followed rule, a stop or a first review there is nothing to check against;
      // say so once instead of leaving the progress line on screen for good.
      box->addWidget(
          beforeBuyText(L10n("Nothing to check it against yet: follow a rule first."), 12, PaletteColor::muted, statusView_),
          1);
      auto* again = new AppButton(qtext(L10n("Clear")), ButtonKind::quiet, shifted(ControlSize::small, zoomStep()),
                                  statusView_);
      connect(again, &QAbstractButton::clicked, this, [this] { clear(); });
      nothingAction_ = again;
      box->addWidget(again);
      break;
    }
  }
  status_->addWidget(statusView_);
}

}  // namespace qx::app
