// The satellites' inbox and the commands of notification responses.

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "AppGroup/GroupFolder.h"
#include "AppGroup/InboxEvent.h"
#include "Foundation/Inflection.h"
#include "Foundation/L10n.h"
#include "Model/AppModel.h"
#include "Model/AppSetup.h"
#include "Model/Navigator.h"
#include "Standings/StopEdge.h"

namespace qx::app {

void AppModel::readInbox() {
  if (!setup_->groupFolder) return;
  // Another user could have written the events of a folder others can write in: none is
  // applied (the drain refuses them too), and the trader hears why, once a run.
  if (const auto shared = GroupFolder::refusal(*setup_->groupFolder)) {
    settings_->refuseSharedGroupFolder(*shared);
    return;
  }
  // Every file is removed by the drain, whether it decoded or not, and whatever is done next.
  const auto drained = InboxEvent::drainAll(*setup_->groupFolder);
  const auto& events = drained.events;
  const Date now = setup_->clock->now();
  // The posters were told at once; the trader hears of what never reached the inbox here.
  const auto note = [&](std::int64_t count, const char* area, std::string_view sentence) {
    if (count > 0) problems.record(area, Inflection::inflected(sentence, {static_cast<long long>(count)}), now);
  };
  note(drained.dropped, "inbox",
       "^[%lld event](inflect: true) of the browser, the widgets or the intents could not be kept since the last look: "
       "the inbox was full or could not be written.");
  note(drained.refused, "group folder",
       "^[%lld event file](inflect: true) in the inbox of the shared folder did not belong to you and went unread.");
  const auto today = [&](const InboxEvent& event) {
    return setup_->calendar.startOfDay(event.at) == setup_->calendar.startOfDay(now);
  };
  if (showsSample()) {
    // While the sample is shown only the trader's own stops are applied: a satellite told the
    // trader the stop was set, and it holds once their wallets are shown again today.
    for (const auto& event : events) {
      if (std::holds_alternative<InboxEvent::StopForToday>(event.kind) && today(event)) day_->setStopForToday();
      if (const auto* focus = std::get_if<InboxEvent::FocusStop>(&event.kind)) day_->focusStop(focus->on, event.at);
    }
    return;
  }
  bool gated = false;
  std::vector<Look> looks;
  for (const auto& event : events) {
    if (auto command = event.command()) {
      // A stop asked for on an earlier day is over: only today's stops.
      const bool stale = std::holds_alternative<NotificationCommand::StopForToday>(command->value) && !today(event);
      if (!stale) run(*command);
      continue;
    }
    std::visit(
        [&](const auto& kind) {
          using Kind = std::decay_t<decltype(kind)>;
          if constexpr (std::is_same_v<Kind, InboxEvent::Continued>) {
            day_->logBump(siteBump(BumpEvent::Kind::continued, event.at, kind.site));
          } else if constexpr (std::is_same_v<Kind, InboxEvent::Looked>) {
            if (*positions_->keepLooks) looks.push_back(kind.look);
          } else if constexpr (std::is_same_v<Kind, InboxEvent::Pulses>) {
            if (*day_->examine && day_->pulseWatch->running()) day_->pulseWatch->add(kind.pulses);
          } else if constexpr (std::is_same_v<Kind, InboxEvent::Focus>) {
            if (kind.held || *settings_->cardOnPages) later([this, asset = kind.asset, held = kind.held] { positions_->showCard(asset, std::nullopt, held); });
          } else if constexpr (std::is_same_v<Kind, InboxEvent::FocusStop>) {
            day_->focusStop(kind.on, event.at);
          } else if constexpr (std::is_same_v<Kind, InboxEvent::Gated>) {
            // The site is the browser's text, kept in both logs as a bump event keeps it.
            GateEvent gate = kind.event;
            gate.site = bumpSite(gate.site);
            auto log = saved->gateLog();
            log.push_back(gate);
            saved->setGateLog(log);
            const auto bump = gate.kind == GateEvent::Kind::overrode ? BumpEvent::Kind::overrode : BumpEvent::Kind::held;
            day_->logBump(siteBump(bump, gate.at, gate.site));
            gated = true;
          }
        },
        event.kind);
  }
  if (!looks.empty()) {
    // The look book writes its file: off the GUI thread, the looks refreshed back on it. One
    // task records the drain's looks in their time order, as a look folds into the one of the
    // same token just before it.
    Task<bool>::start(
        [book = positions_->lookBook, looks = std::move(looks)](std::stop_token) {
          for (const auto& look : looks) book->record(look);
          return true;
        },
        life_.guard([this](const Task<bool>::Outcome&) { positions_->refreshLooks(); }));
  }
  if (gated) publishSnapshot();
}

void AppModel::run(const NotificationCommand& command) {
  std::visit(
      [&](const auto& value) {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, NotificationCommand::Tag>) {
          // The typed tags are outside text and are cleaned; a tag the trip already has is
          // added again all the same.
          TripNote current = notes_->note(value.trip);
          for (auto& tag : TripNote::make(value.tags, "").tags) current.tags.push_back(std::move(tag));
          notes_->setNote(current, value.trip);
        } else if constexpr (std::is_same_v<Case, NotificationCommand::Note>) {
          if (showsSample() || (*review && (*review)->firstLook)) return;
          const std::string text = TripNote::make({}, value.text).note;
          if (text.empty()) return;
          TripNote current = notes_->note(value.trip);
          current.note = current.note.empty() ? text : current.note + " " + text;
          notes_->setNote(current, value.trip);
        } else if constexpr (std::is_same_v<Case, NotificationCommand::StopForToday>) {
          day_->stopForToday();
        } else if constexpr (std::is_same_v<Case, NotificationCommand::StartReview>) {
          navigator().showMainWindow();
          week_->openWeekReview();
        }
        // Opening the notification and dismissing it change nothing.
      },
      command.value);
}

}  // namespace qx::app
