/*
 * Tests that PipeReassembler turns a run of pipe messages back into what was sent. Single messages
 * pass unchanged. Pieces between a start and an end marker join into one message. A second start
 * marker, or a marker of another kind, drops the message that was open. Deliveries feeds each pipe
 * message to Take and copies out Single() on Piece or Completed() on Message. The tests also
 * round-trip PipePieces output, receive in place through ReceiveBuffer and Received, and check the
 * size limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "service/PipeFraming.h"
#include "service/PipeReassembler.h"

namespace tessel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Markers are copied into Bytes so the tests can hand them over like any other pipe message.
const auto kStartArray = EncodePipeMarker(kStartMarker);
const auto kEndArray = EncodePipeMarker(kEndMarker);
// A marker that is neither start nor end, used to check that any marker kind closes an open
// message.
const auto kOtherArray = EncodePipeMarker(0x424D5458);  // "XTMB"
const Bytes kStart(kStartArray.begin(), kStartArray.end());
const Bytes kEnd(kEndArray.begin(), kEndArray.end());
const Bytes kOther(kOtherArray.begin(), kOtherArray.end());

Bytes Text(const std::string& text) {
    return {text.begin(), text.end()};
}

// What a reassembler delivers for a run of pipe messages.
std::vector<Bytes> Deliveries(const std::vector<Bytes>& pipeMessages, PipeReassembler& reassembler) {
    std::vector<Bytes> delivered;
    for (const auto& message : pipeMessages) {
        switch (reassembler.Take(message)) {
            case PipeReassembler::Outcome::Piece: {
                const auto& single = reassembler.Single();
                // A hand-over must be readable from its first byte, so its position has to be
                // zero.
                EXPECT_EQ(single.Position(), 0u);
                delivered.emplace_back(single.Bytes().begin(), single.Bytes().end());
                break;
            }
            case PipeReassembler::Outcome::Message: {
                auto& stream = reassembler.Completed();
                EXPECT_EQ(stream.Position(), 0u);
                // Copied at once, because a later Message outcome may refill Completed().
                const auto bytes = stream.Bytes();
                delivered.emplace_back(bytes.begin(), bytes.end());
                break;
            }
            case PipeReassembler::Outcome::None:
                break;
        }
    }
    return delivered;
}

std::vector<Bytes> Deliveries(const std::vector<Bytes>& pipeMessages) {
    PipeReassembler reassembler;
    return Deliveries(pipeMessages, reassembler);
}

TEST(PipeReassembler, DeliversWholeMessagesInTheirOrder) {
    struct Case {
        const char* what;
        std::vector<Bytes> received;
        std::vector<Bytes> delivered;
    };
    // One byte of a real start marker is changed, so these 16 bytes fail the marker check and must
    // pass as plain data.
    Bytes notAMarker = kStart;
    notAMarker[4] = 'm';
    const Case cases[] = {
        {"single messages", {Text("a"), Text("bc")}, {Text("a"), Text("bc")}},
        {"pieces between markers", {kStart, Text("ab"), Text("c"), kEnd}, {Text("abc")}},
        {"empty stream", {kStart, kEnd}, {Bytes{}}},
        {"stray end marker", {kEnd, Text("x"), kEnd}, {Text("x")}},
        {"second start discards the first", {kStart, Text("lost"), kStart, Text("kept"), kEnd}, {Text("kept")}},
        {"16 bytes that are no marker", {notAMarker}, {notAMarker}},
        {"16 bytes that are no marker, inside", {kStart, notAMarker, kEnd}, {notAMarker}},
        {"other marker kind drops the open message", {kStart, Text("lost"), kOther, Text("y")}, {Text("y")}},
        {"other marker kind alone", {kOther, Text("z")}, {Text("z")}},
        {"start never ended", {kStart, Text("open")}, {}},
        {"markers within markers", {kStart, kStart, kEnd, kEnd}, {Bytes{}}},
        {"messages around a multi-part one",
         {Text("1"), kStart, Text("2"), kEnd, Text("3")},
         {Text("1"), Text("2"), Text("3")}},
    };
    // Each case gets a fresh reassembler through the one-argument Deliveries, so no open message
    // carries over between cases.
    for (const auto& c : cases) EXPECT_EQ(Deliveries(c.received), c.delivered) << c.what;
}

TEST(PipeReassembler, PutsBackWhatPipePiecesCut) {
    std::vector<Bytes> messages;
    // Covers empty, one byte, exactly one piece, one byte into a second piece, and three full
    // pieces plus 17 bytes.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, kPipePieceSize, kPipePieceSize + 1, 3 * kPipePieceSize + 17}) {
        Bytes message(size);
        for (std::size_t i = 0; i < size; ++i) message[i] = static_cast<std::uint8_t>(i % 253);
        messages.push_back(std::move(message));
    }
    // Data that reads as a marker, whole or as the last piece, is still data.
    messages.insert(messages.end(), {kStart, kEnd, kOther});
    // Sized once and the marker copied to its end: GCC 12 at -O3 takes an insert at the end of a
    // full vector for a write beyond it (a false -Warray-bounds).
    Bytes endsLikeAMarker(kPipePieceSize + kEnd.size(), 7);
    // The last kEnd.size() bytes become an end marker. When cut at kPipePieceSize, the final piece
    // is exactly that marker yet must still count as data.
    std::copy(kEnd.begin(), kEnd.end(), endsLikeAMarker.end() - static_cast<std::ptrdiff_t>(kEnd.size()));
    messages.push_back(endsLikeAMarker);

    for (const auto& message : messages) {
        for (const bool withMarkers : {false, true}) {
            std::vector<Bytes> received;
            // Each message is cut both ways, with and without surrounding markers, and must come
            // back unchanged either way.
            for (const auto piece : PipePieces(message, withMarkers)) {
                received.emplace_back(piece.begin(), piece.end());
                EXPECT_FALSE(piece.empty());
            }
            ASSERT_EQ(Deliveries(received), std::vector<Bytes>{message}) << message.size() << " " << withMarkers;
        }
    }
}

TEST(PipeReassembler, PiecesAreReceivedInPlaceAndLeaveWhatWasHandedOverAlone) {
    // A reader hands over Single() or Completed() and reads on: only the outcome that names one
    // may replace it.
    PipeReassembler reassembler;
    // Writes straight into the reassembler's own buffer and then reports the length, the way a
    // pipe reader fills it in place.
    const auto receive = [&](const Bytes& pipeMessage) {
        const auto buffer = reassembler.ReceiveBuffer(kPipePieceSize);
        EXPECT_GE(buffer.size(), pipeMessage.size());
        std::copy(pipeMessage.begin(), pipeMessage.end(), buffer.begin());
        return reassembler.Received(pipeMessage.size());
    };
    const auto bytesOf = [](const TFastMemStream& stream) {
        return Bytes(stream.Bytes().begin(), stream.Bytes().end());
    };
    using Outcome = PipeReassembler::Outcome;

    // Exactly one piece long, so with "tail" the completed message spans two pieces.
    const Bytes large(kPipePieceSize, 0x33);
    ASSERT_EQ(receive(kStart), Outcome::None);
    ASSERT_EQ(receive(large), Outcome::None);
    ASSERT_EQ(receive(Text("tail")), Outcome::None);
    ASSERT_EQ(receive(kEnd), Outcome::Message);
    Bytes first = large;
    first.insert(first.end(), {'t', 'a', 'i', 'l'});
    EXPECT_EQ(bytesOf(reassembler.Completed()), first);

    ASSERT_EQ(receive(Text("single")), Outcome::Piece);
    EXPECT_EQ(bytesOf(reassembler.Single()), Text("single"));
    // A Piece outcome replaces Single() only; the earlier completed message stays readable.
    EXPECT_EQ(bytesOf(reassembler.Completed()), first);

    // A second multi-part message, and markers of every kind, touch neither until it completes.
    for (const auto& pipeMessage : {kStart, Text("x"), kOther, kEnd, kStart, Text("second")}) {
        ASSERT_EQ(receive(pipeMessage), Outcome::None);
        EXPECT_EQ(bytesOf(reassembler.Single()), Text("single"));
        EXPECT_EQ(bytesOf(reassembler.Completed()), first);
    }
    ASSERT_EQ(receive(kEnd), Outcome::Message);
    EXPECT_EQ(bytesOf(reassembler.Completed()), Text("second"));
    EXPECT_EQ(bytesOf(reassembler.Single()), Text("single"));
    ASSERT_EQ(receive(Text("next")), Outcome::Piece);
    EXPECT_EQ(bytesOf(reassembler.Single()), Text("next"));
    EXPECT_EQ(bytesOf(reassembler.Completed()), Text("second"));
}

TEST(PipeReassembler, DropsAMessageThatGrowsPastTheLimit) {
    // Limit of 5 bytes per reassembled message.
    PipeReassembler reassembler(5);
    // Exactly the limit, 3 + 2 bytes, is still delivered.
    EXPECT_EQ(Deliveries({kStart, Text("abc"), Text("de"), kEnd}, reassembler), std::vector<Bytes>{Text("abcde")});
    // Too long: the rest of it and its end marker are swallowed, then all goes on as before.
    EXPECT_EQ(Deliveries({kStart, Text("abc"), Text("def"), Text("g"), kEnd, Text("next")}, reassembler),
              std::vector<Bytes>{Text("next")});
    // Once the dropped message's end marker is taken, no message is left open.
    EXPECT_FALSE(reassembler.Open());
    // A start marker after an oversized piece begins a fresh message, so "ok" is delivered.
    EXPECT_EQ(Deliveries({kStart, Text("abcdef"), kStart, Text("ok"), kEnd}, reassembler),
              std::vector<Bytes>{Text("ok")});
}

}  // namespace
}  // namespace tessel
