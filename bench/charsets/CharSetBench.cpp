// Character set conversion and packet reading, side by side with glibc's iconv doing the same
// conversion on the same text, and with a plain copy as the floor. Export with the equivalents
// of what a set lacks runs beside the same set without them (every such character a "?"), on
// Russian text and on Russian text with typographic quotes, dashes and ellipses for CP866.

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "packets/ByteBuffer.h"
#include "packets/CharSet.h"
#include "packets/MessageText.h"
#include "packets/PackedMessage.h"
#include "packets/PacketHeader.h"
#include "packets/PacketReader.h"

namespace {

// 64 KiB of Russian text in CP1251: words of Cyrillic letters and ASCII punctuation.
std::string Cp1251Text() {
  std::string text;
  unsigned seed = 12345;
  while (text.size() < 65536) {
    seed = seed * 1103515245 + 12345;
    const int length = 2 + static_cast<int>((seed >> 16) % 9);
    for (int i = 0; i < length; i++) {
      seed = seed * 1103515245 + 12345;
      text.push_back(static_cast<char>(0xC0 + (seed >> 16) % 64));
    }
    text.push_back((seed >> 8) % 10 == 0 ? '\r' : ' ');
  }
  return text;
}

// A shipped set with the shipped equivalents, as export loads it.
const CharSet& Shipped(const char* name) {
  CharSet::SetCharSetDirectoryForTesting(MOBEK_CHARSET_TABLES_DIR);
  static std::map<std::string, CharSet> sets;
  CharSet& set = sets[name];
  if (set.InitCheck() == B_NO_INIT) set.SetTo(name);
  return set;
}

const CharSet& Cp1251() {
  return Shipped("CP1251");
}

// The same table without equivalents: what export did before there were any.
const CharSet& TableOnly(const char* name) {
  static std::map<std::string, CharSet> sets;
  CharSet& set = sets[name];
  if (set.InitCheck() == B_NO_INIT) {
    std::ifstream in(std::string(MOBEK_CHARSET_TABLES_DIR) + "/" + name, std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(in)), {});
    set.SetToTable(name, table.data(), table.size());
  }
  return set;
}

// The Russian text in UTF-8 with a typographic character every few words: «quotes», “quotes”,
// dashes and ellipses, none of which CP866 has.
std::string TypographicText() {
  const std::string words = Cp1251().ToUtf8(Cp1251Text());
  const char* marks[] = {"\xC2\xAB",     "\xC2\xBB",     " \xE2\x80\x94", "\xE2\x80\xA6",
                         "\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x93"};
  std::string text;
  int spaces = 0;
  for (const char c : words) {
    if (c == ' ' && ++spaces % 4 == 0) text += marks[(spaces / 4) % 7];
    text.push_back(c);
  }
  return text;
}

std::string IconvConvert(iconv_t cd, const std::string& in) {
  std::string out(in.size() * 4, '\0');
  char* inPtr = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  out.resize(out.size() - outLeft);
  return out;
}

void BM_ToUtf8_CharSet(benchmark::State& state) {
  const std::string text = Cp1251Text();
  const CharSet& set = Cp1251();
  for (auto _ : state) {
    std::string out = set.ToUtf8(text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ToUtf8_CharSet);

// Converts `text` with iconv from `from` to `to`, as often as the benchmark asks.
void RunIconv(benchmark::State& state, const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  for (auto _ : state) {
    std::string out = IconvConvert(cd, text);
    benchmark::DoNotOptimize(out.data());
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// Converts the UTF-8 `text` into `set` as export does, as often as the benchmark asks.
void RunFromUtf8(benchmark::State& state, const std::string& text, const CharSet& set) {
  for (auto _ : state) {
    std::string out = set.FromUtf8(text);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ToUtf8_Iconv(benchmark::State& state) {
  RunIconv(state, Cp1251Text(), "UTF-8", "CP1251");
}
BENCHMARK(BM_ToUtf8_Iconv);

// Russian text into CP1251, which has every character: with the equivalents loaded, and the
// same table without them.
void BM_FromUtf8_CharSet(benchmark::State& state) {
  RunFromUtf8(state, Cp1251().ToUtf8(Cp1251Text()), Cp1251());
}
BENCHMARK(BM_FromUtf8_CharSet);

void BM_FromUtf8_CharSet_TableOnly(benchmark::State& state) {
  RunFromUtf8(state, Cp1251().ToUtf8(Cp1251Text()), TableOnly("CP1251"));
}
BENCHMARK(BM_FromUtf8_CharSet_TableOnly);

void BM_FromUtf8_Iconv(benchmark::State& state) {
  RunIconv(state, Cp1251().ToUtf8(Cp1251Text()), "CP1251", "UTF-8");
}
BENCHMARK(BM_FromUtf8_Iconv);

// Typography into CP866: with equivalents, with a "?" for each as before, and iconv's own
// transliteration.
void BM_FromUtf8_Typography_Equivalents(benchmark::State& state) {
  RunFromUtf8(state, TypographicText(), Shipped("CP866"));
}
BENCHMARK(BM_FromUtf8_Typography_Equivalents);

void BM_FromUtf8_Typography_TableOnly(benchmark::State& state) {
  RunFromUtf8(state, TypographicText(), TableOnly("CP866"));
}
BENCHMARK(BM_FromUtf8_Typography_TableOnly);

void BM_FromUtf8_Typography_Iconv(benchmark::State& state) {
  RunIconv(state, TypographicText(), "CP866//TRANSLIT", "UTF-8");
}
BENCHMARK(BM_FromUtf8_Typography_Iconv);

// Loading a set as every import and export does: its table and the equivalents beside it.
void BM_SetTo_CP866(benchmark::State& state) {
  Shipped("CP866");  // points CharSet at the shipped tables
  for (auto _ : state) {
    CharSet set;
    set.SetTo("CP866");
    benchmark::DoNotOptimize(set.EquivalentCount());
  }
}
BENCHMARK(BM_SetTo_CP866);

void BM_Copy_Floor(benchmark::State& state) {
  const std::string text = Cp1251Text();
  for (auto _ : state) {
    std::string out = text;
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Copy_Floor);

// A packet of 10,000 echomail messages of about 1 KiB each.
std::string TenThousandMessages() {
  std::string bytes;
  ByteWriter writer(&bytes);
  struct tm t = {};
  t.tm_year = 124;
  FidoAddr a;
  a.zone = 2;
  a.net = 500;
  a.node = 17;
  PacketHeader::Make(a, a, t, "").Write(&writer);
  const std::string body = Cp1251Text().substr(0, 900);
  CharSet set;
  for (int i = 0; i < 10000; i++) {
    const std::string text =
        "AREA:FIDO.TEST\r\x01MSGID: 2:500/17.3 " + std::to_string(i) +
        "\r\x01"
        "CHRS: CP1251 2\r" +
        body + "\r--- x\r * Origin: x (2:500/17.3)\rSEEN-BY: 500/17\r\x01PATH: 500/17\r";
    PackedMessage m;
    memcpy(m.date, "05 Mar 99  07:04:09", 19);
    m.toName = "All";
    m.fromName = "Sender Name";
    m.subject = "Subject of the message";
    m.text = text;
    m.Write(&writer, set);
  }
  writer.PutWord(0);
  return bytes;
}

// Reading, kludge scan and conversion of every message: the format layer's share of an import.
void BM_ReadPacket_10000(benchmark::State& state) {
  const std::string packet = TenThousandMessages();
  const CharSet& set = Cp1251();
  int64_t messages = 0;
  for (auto _ : state) {
    PacketReader reader;
    if (reader.SetTo(packet.data(), packet.size()) != B_OK) {
      state.SkipWithError("packet not read");
      return;
    }
    PackedMessage m;
    std::string converted;
    while (reader.NextMessage(&m) == B_OK) {
      std::string_view area;
      std::string_view text;
      ReadAreaLine(m.text, &area, &text);
      KludgeScanner scanner(text);
      Kludge k;
      while (scanner.Next(&k)) benchmark::DoNotOptimize(k.value.data());
      converted.clear();
      set.AppendToUtf8(text, &converted);
      benchmark::DoNotOptimize(converted.data());
      messages++;
    }
  }
  state.counters["messages/s"] =
      benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadPacket_10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
