// Fuzz entry for an AreaFix robot's reply: any text is read as a reply and taken into a node's
// state. Every tag it gives is a tag, a refusal lists nothing, and the state saved and loaded
// again holds the same rows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "areafix/AreaFixReply.h"
#include "areafix/SubscriptionState.h"
#include "fuzz/FuzzSupport.h"

using fuzz_support::Fail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const AreaFixReply reply = ParseAreaFixReply(text);
  for (const OfferedArea& area : reply.offered) {
    if (!IsAreaTag(area.tag)) Fail("an offered echo is no tag");
  }
  for (const RequestResult& result : reply.results) {
    if (!IsAreaTag(result.tag) || result.outcome == AreaOutcome::kNone)
      Fail("a result without a tag or an outcome");
  }
  if (reply.refused && (!reply.offered.empty() || !reply.linked.empty()))
    Fail("a refused request lists echoes");

  FidoAddr node;
  node = "2:500/17";
  SubscriptionState state = SubscriptionState::Load("", node);
  state.Requested({"ECHO_A"}, {"ECHO_B"}, 1);
  state.Apply(reply, 2);
  const std::string path = fuzz_support::ScratchDir() + "/" + SubscriptionState::FileName(node);
  if (state.Save(path) != B_OK) Fail("the state cannot be saved");
  const SubscriptionState again = SubscriptionState::Load(path, node);
  if (again.Rows().size() != state.Rows().size()) Fail("the saved state reads back other rows");
  for (size_t i = 0; i < state.Rows().size(); ++i) {
    const EchoRow &a = state.Rows()[i], &b = again.Rows()[i];
    if (a.tag != b.tag || a.linked != b.linked || a.pending != b.pending || a.result != b.result)
      Fail("a saved row reads back otherwise");
  }
  return 0;
}
