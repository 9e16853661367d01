// Mode 13h through the kitty graphics protocol: the commands parsed back, the chunks
// joined, the PNG decoded.

#include "platform/terminal/kitty_render.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "kitty_commands.h"
#include "pixel_frames.h"

namespace {

using namespace terminal;
using namespace pixel_frames;

// The two ids that KittyImages is expected to alternate between.
constexpr std::uint32_t kIdA = kKittyFirstImageId, kIdB = kKittyFirstImageId + 1;

// Left is 4 and top is 1, different on purpose for the checks: a cursor move with row and column
// swapped does not pass. The cell counts stay 0, which KittyPicture accepts; n = 2 gives a 640x480
// image.
PixelPlacement placement(int n) {
  return {n, kPixelUnitWidth * n, kPixelUnitHeight * n, 4, 1, 0, 0};
}

// q=2 tells the terminal to send neither OK nor error replies, which would otherwise arrive among
// the typed keys.
void expect_all_quiet(const KittyStream& s) {
  for (const KittyCommand& c : s.commands) EXPECT_EQ(c.key("q"), "2");
}

TEST(KittyRender, TheImageIsTheFrameScaledInTheDacColours) {
  const Colours colours = colours_of(dac(0));
  struct Case {
    const char* name;
    Frame frame;
    int n;
  };
  const std::vector<Case> cases = {
      {"gradient at 1", gradient(), 1}, {"blocks at 2", blocks(), 2}, {"noise at 3", noise(), 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KittyImages images;
    const PixelPlacement p = placement(c.n);
    const KittyStream s =
        parse_kitty_stream(images.update(KittyPicture(c.frame.data(), p), colours));
    std::string_view after_move;
    // The move is 1-based on the wire and 0-based here, so top 1 and left 4 must be sent as row 2,
    // column 5. A stream that starts with anything else gives {-1, -1} and fails.
    EXPECT_EQ(leading_cursor_move(s.between[0], after_move), std::make_pair(p.top, p.left));
    EXPECT_EQ(after_move, "");
    const KittyActions a = kitty_actions(s);
    ASSERT_EQ(a.transmissions.size(), 1u);
    const KittyCommand& first = a.transmissions[0].first;
    // T transmits and displays in one command, so no separate placement command is needed.
    EXPECT_EQ(first.key("a"), "T");
    EXPECT_EQ(first.key("f"), "100");
    EXPECT_EQ(first.key("C"), "1");  // the cursor stays: no scrolling
    EXPECT_EQ(first.key("c"), "");   // shown at its own size, not scaled by the terminal
    const PngFile& png = a.transmissions[0].png;
    EXPECT_EQ(png.width, static_cast<png_uint_32>(p.width));
    EXPECT_EQ(png.height, static_cast<png_uint_32>(p.height));
    EXPECT_EQ(png.palette.size(), 256u);
    // Compared as RGB after the palette lookup, so indices and palette have to agree with each
    // other; at n = 2 that is 640 * 480 * 3 = 921,600 bytes.
    EXPECT_EQ(a.transmissions[0].data, scaled_rgb(c.frame, c.n, colours));
    expect_all_quiet(s);
  }
}

// Each picture carries its own frame and size, each update the colours it is given.
TEST(KittyRender, EachUpdateShowsItsOwnFrameColoursAndSize) {
  struct Step {
    const char* name;
    Frame frame;
    int dac_shift, n;
  };
  // The second, third and fourth steps change one thing each: colours, then picture, then size. A
  // value kept from the update before would therefore fail at the step that changes it. The last
  // step changes all three together.
  const std::vector<Step> steps = {{"first", blocks(), 0, 1},
                                   {"colours rolled", blocks(), 1, 1},
                                   {"another picture", gradient(), 1, 1},
                                   {"another size", gradient(), 1, 2},
                                   {"back to the first", blocks(), 2, 1}};
  KittyImages images;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const Colours colours = colours_of(dac(step.dac_shift));
    // The parsed stream is a temporary here, so after this statement just what the actions own,
    // such as data, may be read, not the chunk pointers.
    const KittyActions a = kitty_actions(parse_kitty_stream(
        images.update(KittyPicture(step.frame.data(), placement(step.n)), colours)));
    ASSERT_EQ(a.transmissions.size(), 1u);
    EXPECT_EQ(a.transmissions[0].data, scaled_rgb(step.frame, step.n, colours));
  }
}

TEST(KittyRender, ChunksAreFullUntilTheLastAndCarryOnlyMAndQ) {
  KittyImages images;
  const Frame frame = noise();
  const KittyStream s = parse_kitty_stream(
      images.update(KittyPicture(frame.data(), placement(1)), colours_of(dac(0))));
  const KittyActions a = kitty_actions(s);
  ASSERT_EQ(a.transmissions.size(), 1u);
  const std::vector<const KittyCommand*>& chunks = a.transmissions[0].chunks;
  ASSERT_GT(chunks.size(), 10u);  // noise hardly compresses: 76,800 indices
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    SCOPED_TRACE(i);
    const bool last = i + 1 == chunks.size();
    EXPECT_EQ(chunks[i]->key("m"), last ? "0" : "1");
    if (last) {
      EXPECT_LE(chunks[i]->payload.size(), kKittyChunkBytes);
    } else {
      EXPECT_EQ(chunks[i]->payload.size(), kKittyChunkBytes);
    }
    // The first chunk is left out because it carries the keys that describe the image.
    if (i > 0) {
      EXPECT_EQ(chunks[i]->keys.size(), 2u);  // m and q
    }
  }
  // The chunks follow each other directly.
  for (std::size_t i = 1; i < s.between.size(); ++i) EXPECT_EQ(s.between[i], "") << i;
}

TEST(KittyRender, IdsTakeTurnsAndTheOldImageGoesAfterTheNewIsPlaced) {
  KittyImages images;
  const Frame frame = blocks();
  struct Step {
    std::uint32_t sent, deleted;  // 0: none
  };
  // The second update sends B and deletes A, the third sends A again and deletes B. Two ids are
  // enough because the old image is gone by the time its id is used again.
  const std::vector<Step> steps = {{kIdA, 0}, {kIdB, kIdA}, {kIdA, kIdB}, {kIdB, kIdA}};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(i);
    const KittyStream s = parse_kitty_stream(images.update(KittyPicture(frame.data(), placement(1)),
                                                           colours_of(dac(static_cast<int>(i)))));
    const KittyActions a = kitty_actions(s);
    ASSERT_EQ(a.transmissions.size(), 1u);
    EXPECT_EQ(a.transmissions[0].first.key("i"), std::to_string(steps[i].sent));
    EXPECT_EQ(images.shown_id(), steps[i].sent);
    if (steps[i].deleted == 0) {
      EXPECT_TRUE(a.deletes.empty());
      continue;
    }
    ASSERT_EQ(a.deletes.size(), 1u);
    // The delete must follow the transmission: the other way round there would be a moment with no
    // image on the screen.
    EXPECT_EQ(a.order, (std::vector<char>{'t', 'd'}));
    EXPECT_EQ(a.deletes[0]->key("d"), "I");
    EXPECT_EQ(a.deletes[0]->key("i"), std::to_string(steps[i].deleted));
    expect_all_quiet(s);
  }
}

TEST(KittyRender, RemovingDeletesTheShownImageAndStartsAfresh) {
  KittyImages images;
  const Frame frame = blocks();
  // With no image shown there is nothing to delete, and not even an empty command is sent.
  EXPECT_EQ(images.remove(), "");
  images.update(KittyPicture(frame.data(), placement(1)), colours_of(dac(0)));
  // This update has already deleted A, so the removal below has to name B and nothing else.
  images.update(KittyPicture(frame.data(), placement(1)), colours_of(dac(1)));  // B shown

  const KittyStream removal = parse_kitty_stream(images.remove());
  ASSERT_EQ(removal.commands.size(), 1u);
  EXPECT_EQ(removal.commands[0].key("a"), "d");
  EXPECT_EQ(removal.commands[0].key("d"), "I");
  EXPECT_EQ(removal.commands[0].key("i"), std::to_string(kIdB));
  expect_all_quiet(removal);
  EXPECT_EQ(images.shown_id(), 0u);
  // The id forgotten by remove() must not be deleted a second time, so this update sends no delete
  // although two images came before it.
  EXPECT_TRUE(kitty_actions(parse_kitty_stream(images.update(
                                KittyPicture(frame.data(), placement(1)), colours_of(dac(2)))))
                  .deletes.empty());
}

TEST(KittyRender, APlacementThatIsNoWholeScaleIsRefused) {
  KittyImages images;
  const Frame frame = blocks();
  // The constructor is what refuses, so a picture with such a placement never exists to be handed
  // to update().
  EXPECT_THROW(KittyPicture(frame.data(), {0, 0, 0, 0, 0, 0, 0}), std::invalid_argument);
  EXPECT_EQ(images.shown_id(), 0u);
}

TEST(KittyRender, LeavingDeletesBothOfOurIds) {
  // Takes no KittyImages, so it cannot know which image is shown and names both ids.
  const KittyStream s = parse_kitty_stream(kitty_delete_ours());
  ASSERT_EQ(s.commands.size(), 2u);
  std::vector<std::string> ids;
  for (const KittyCommand& c : s.commands) {
    EXPECT_EQ(c.key("a"), "d");
    EXPECT_EQ(c.key("d"), "I");  // the data too, not only the placement
    ids.push_back(c.key("i"));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{std::to_string(kIdA), std::to_string(kIdB)}));
  expect_all_quiet(s);
}

TEST(KittyRender, TheQueryAsksForAnAnswerAboutOneBlackPixel) {
  const KittyStream s = parse_kitty_stream(kitty_query(77));
  // kitty_actions files a query under transmissions because its action is not d, so the query's
  // PNG is decoded like a picture's.
  const KittyActions a = kitty_actions(s);
  ASSERT_EQ(a.transmissions.size(), 1u);
  const KittyCommand& q = a.transmissions[0].first;
  EXPECT_EQ(q.key("a"), "q");
  EXPECT_EQ(q.key("i"), "77");
  EXPECT_EQ(q.key("q"), "");     // the answer is the point
  EXPECT_EQ(q.key("f"), "100");  // as the pictures go
  // One pixel through the palette is three bytes, here all zero for black.
  EXPECT_EQ(a.transmissions[0].data, (std::vector<std::uint8_t>{0, 0, 0}));
}

}  // namespace
