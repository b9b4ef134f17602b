/*
 * Checks how tabs are parked, restored, closed, titled and switched by keyboard. The active tab
 * lives directly in the App fields and its slot in app.tabs is empty; switching moves those fields
 * into the old slot and takes the new slot's state out. The helpers build on this rule:
 * fill_active_tab gives the parked fields recognisable values, and three_tabs parks documents by
 * hand. The App runs inside AppHarness, whose fake textures, clock and dialogs let the tests see
 * side effects.
 */
#include <gtest/gtest.h>

#include "app/tabs.hpp"
#include "app_fakes.hpp"
#include "pdf/ui_language.hpp"

namespace qv {
namespace {

using test::AppHarness;
using test::titles;
using test::fake_document;

// The rectangle is fixed, so two covers compare equal exactly when id and page match.
Element cover(std::uint64_t id, std::uint64_t page = 0) {
  return Element{id, page, Element::Cover{{{1, 2}, {3, 4}}}};
}

// Puts a document with every parked field set to something distinctive into the App.
void fill_active_tab(App& app, const std::string& name) {
  // The document has three pages because the values below point at page index 2. Most values are
  // chosen to differ from those of an empty tab, so a field forgotten while parking shows up.
  app.document = fake_document({{595, 842}, {595, 842}, {595, 842}}, name);
  app.elements = {cover(901), cover(902, 2)};
  app.undo = {UndoEntry{{cover(903)}, std::nullopt, app.document->bytes}};
  app.redo = {UndoEntry{{}, std::string("pw"), app.document->bytes}};
  app.modified = true;
  app.text_selection = TextSelection{2, 3, 7};
  app.selected_element = 902;
  app.current_page = 2;
  app.selected_pages = {1, 2};
  app.organiser_open = true;
  app.scroll = {12, 340};
  app.zoom = 2.5f;
  app.fit_width = false;
}

// Opens a second, empty tab beside the active one and switches to it.
void add_empty_tab_and_switch(App& app) {
  // The new slot holds no state, and switch_tab has to treat that as an empty tab.
  app.tabs.emplace_back();
  switch_tab(app, app.tabs.size() - 1);
}

TEST(Tabs, RoundTripRestoresEveryParkedFieldAndClearsTheCaches) {
  AppHarness h;
  App& app = h.app;
  fill_active_tab(app, "first.pdf");
  // Each cache gets its own texture, so the set of live textures after the switch tells exactly
  // which were freed.
  app.page_textures[0] = PageTexture{h.textures.create("page0", {}), 100};
  app.thumb_textures[1] = h.textures.create("thumb1", {});
  app.grid_textures[2] = h.textures.create("grid2", {});
  app.image_textures[77] = h.textures.create("img77", {});
  app.page_char_cache[0] = std::make_shared<const std::vector<PageChar>>();
  app.text_object_cache[0] = std::make_shared<const std::vector<TextLine>>();
  app.search_query = "needle";
  app.searched_query = "needle";
  app.search_hits = {SearchHit{0, 1, 2}};
  app.current_hit = 3;
  app.editing_element = 901;
  app.pointer = pointer::MovingElement{901, {1, 1}};
  app.dragged_pages = std::vector<std::uint64_t>{1};

  add_empty_tab_and_switch(app);
  // The empty slot restored: nothing open, zoom unset -> 1.0, every flag off.
  EXPECT_EQ(app.active_tab, 1u);
  EXPECT_FALSE(app.document);
  EXPECT_TRUE(app.elements.empty() && app.undo.empty() && app.redo.empty());
  EXPECT_FALSE(app.modified);
  EXPECT_EQ(app.zoom, 1.0f);
  EXPECT_FALSE(app.fit_width);
  EXPECT_FALSE(app.organiser_open);
  // The field shows the page counted from 1, while current_page counts from 0.
  EXPECT_EQ(app.page_field, "1");
  // Caches emptied and their textures freed; picture textures stay.
  EXPECT_TRUE(app.page_textures.empty() && app.thumb_textures.empty() && app.grid_textures.empty());
  EXPECT_TRUE(app.page_char_cache.empty() && app.text_object_cache.empty());
  EXPECT_EQ(h.textures.live, (std::set<TextureId>{app.image_textures.at(77)}));
  // Search results dropped, query and index kept; typing and drags stopped.
  EXPECT_EQ(app.search_query, "needle");
  // The index outlives the hits it pointed into, so it may lie beyond the now empty search_hits.
  EXPECT_EQ(app.current_hit, 3u);
  EXPECT_TRUE(app.searched_query.empty() && app.search_hits.empty());
  EXPECT_FALSE(app.editing_element);
  EXPECT_TRUE(pointer_idle(app.pointer));
  EXPECT_FALSE(app.dragged_pages);
  // The tab left behind is now parked, and the active slot is empty because its state is in the
  // App.
  ASSERT_TRUE(app.tabs[0].has_value());
  EXPECT_FALSE(app.tabs[1].has_value());

  switch_tab(app, 0);
  EXPECT_EQ(app.active_tab, 0u);
  ASSERT_TRUE(app.document);
  EXPECT_EQ(app.document->name, "first.pdf");
  EXPECT_EQ(app.elements, (std::vector<Element>{cover(901), cover(902, 2)}));
  ASSERT_EQ(app.undo.size(), 1u);
  EXPECT_EQ(app.undo[0].elements, std::vector<Element>{cover(903)});
  ASSERT_EQ(app.redo.size(), 1u);
  EXPECT_EQ(app.redo[0].password, "pw");
  EXPECT_TRUE(app.modified);
  EXPECT_EQ(app.text_selection, (TextSelection{2, 3, 7}));
  EXPECT_EQ(app.selected_element, 902u);
  EXPECT_EQ(app.current_page, 2u);
  EXPECT_EQ(app.page_field, "3");
  EXPECT_EQ(app.selected_pages, (std::set<std::uint64_t>{1, 2}));
  EXPECT_TRUE(app.organiser_open);
  EXPECT_EQ(app.scroll, (Point{12, 340}));
  // Restoring also posts the old position as a request; setting scroll alone is not what this
  // expects.
  EXPECT_EQ(app.scroll_request, (Point{12, 340}));
  EXPECT_EQ(app.zoom, 2.5f);
  EXPECT_FALSE(app.fit_width);
  // The parked tab was not in fit-to-width mode, so its zoom of 2.5 must not be recalculated.
  EXPECT_FALSE(app.refit_pending);
  EXPECT_TRUE(app.search_hits.empty());
  // Coming back counts as a zoom change even though the tab's own zoom is the same as before.
  EXPECT_EQ(app.zoom_changed_at, h.clock.current);
  EXPECT_FALSE(app.tabs[0].has_value());
  EXPECT_TRUE(app.tabs[1].has_value());
}

TEST(Tabs, SwitchToTheActiveOrAMissingSlotChangesNothing) {
  AppHarness h;
  App& app = h.app;
  fill_active_tab(app, "a.pdf");
  app.search_hits = {SearchHit{0, 0, 1}};
  app.page_char_cache[0] = std::make_shared<const std::vector<PageChar>>();
  // Slot 0 is already active and slot 5 does not exist. A real switch would drop the search hits
  // and the character cache, so finding both still there shows that the call returned early.
  switch_tab(app, 0);
  switch_tab(app, 5);
  EXPECT_EQ(app.search_hits.size(), 1u);
  EXPECT_EQ(app.page_char_cache.size(), 1u);
  EXPECT_EQ(app.text_selection, (TextSelection{2, 3, 7}));
  EXPECT_EQ(app.tabs.size(), 1u);
}

TEST(Tabs, ParkedZeroZoomComesBackAsOneAndFitWidthAsksForARefit) {
  AppHarness h;
  App& app = h.app;
  TabState parked = TabState::empty_slot();
  // A zoom of 0 stands for "not set" and must never reach the App as it is.
  parked.zoom = 0;
  parked.fit_width = true;
  restore_tab_state(app, std::move(parked));
  EXPECT_EQ(app.zoom, 1.0f);
  EXPECT_TRUE(app.refit_pending);
}

// Three tabs named a, b, c with `active` active.
void three_tabs(App& app, std::uint64_t active) {
  // Needs an App with one empty tab. The first pass just fills slot 0; each later pass parks the
  // current document in its slot, appends a slot and makes it active, so c.pdf is active at the
  // end of the loop. The final switch_tab does nothing when active is 2.
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf"}) {
    if (app.document) {
      app.tabs[app.active_tab] = take_tab_state(app);
      app.tabs.emplace_back();
      app.active_tab = app.tabs.size() - 1;
    }
    app.document = fake_document({{595, 842}}, name);
  }
  switch_tab(app, active);
}


TEST(Tabs, ClosingPicksTheFollowingTabOrTheNewLastOne) {
  struct Case {
    std::uint64_t active, closed;
    std::vector<std::string> left;
    std::uint64_t now_active;
    std::string active_name;
  };
  // The closed tab becomes active first and its index is then reused, capped at the new last slot.
  // Closing 2 of three gives 1; closing 0 while 2 is active gives 0, so b.pdf shows and the view
  // does not return to c.pdf.
  const std::vector<Case> cases = {
      {1, 1, {"a.pdf", "c.pdf"}, 1, "c.pdf"},  // the middle one: its right neighbour
      {2, 2, {"a.pdf", "b.pdf"}, 1, "b.pdf"},  // the last one: the new last
      {0, 0, {"b.pdf", "c.pdf"}, 0, "b.pdf"},
      {2, 0, {"b.pdf", "c.pdf"}, 0, "b.pdf"},  // an inactive one is activated first
  };
  for (const Case& c : cases) {
    // Puts both indices into one number for the failure text: active 2 and closed 0 print as 20.
    SCOPED_TRACE(c.active * 10 + c.closed);
    AppHarness h;
    three_tabs(h.app, c.active);
    close_tab(h.app, c.closed);
    EXPECT_EQ(titles(h.app), c.left);
    EXPECT_EQ(h.app.active_tab, c.now_active);
    ASSERT_TRUE(h.app.document);
    EXPECT_EQ(h.app.document->name, c.active_name);
    // Closing must keep the rule that the active tab's state is in the App and not in its slot.
    EXPECT_FALSE(h.app.tabs[h.app.active_tab].has_value());
    EXPECT_TRUE(h.dialogs.messages.empty());  // nothing was modified
  }
}

TEST(Tabs, ClosingTheOnlyTabLeavesOneEmptyUntitledSlot) {
  AppHarness h;
  set_ui_language(Lang::En);
  fill_active_tab(h.app, "only.pdf");
  // fill_active_tab marked the document as modified; clearing that lets it close without a
  // question about unsaved changes.
  h.app.modified = false;
  close_tab(h.app, 0);
  EXPECT_FALSE(h.app.document);
  EXPECT_EQ(h.app.tabs.size(), 1u);
  EXPECT_EQ(h.app.active_tab, 0u);
  EXPECT_EQ(tab_titles(h.app), (std::vector<TabTitle>{{"Untitled", false}}));
  EXPECT_TRUE(h.app.elements.empty() && h.app.undo.empty());
  EXPECT_FALSE(h.app.organiser_open);
  // The replacement tab starts in fit-to-width mode with a refit due, unlike a slot without state,
  // which comes back with fit_width off.
  EXPECT_TRUE(h.app.fit_width && h.app.refit_pending);
}

TEST(Tabs, TitlesStemAndFolder) {
  set_ui_language(Lang::En);
  AppHarness h;
  App& app = h.app;
  // Without a document there is still a usable stem, but no folder.
  EXPECT_EQ(document_stem(app), "Document");
  EXPECT_FALSE(document_folder(app));

  struct StemCase {
    std::optional<std::string> name;
    std::string stem;
  };
  // One ending is removed, and just in the spellings .pdf and .PDF. Report.Pdf therefore stays
  // whole, a.pdf.pdf keeps its first ending, and a file named .pdf leaves an empty stem.
  for (const StemCase& c : std::vector<StemCase>{{"Report.pdf", "Report"},
                                                 {"Report.PDF", "Report"},
                                                 {"Report.Pdf", "Report.Pdf"},
                                                 {".pdf", ""},
                                                 {"a.pdf.pdf", "a.pdf"},
                                                 {std::nullopt, "Document"}}) {
    app.document = fake_document({{1, 1}}, c.name);
    EXPECT_EQ(document_stem(app), c.stem) << c.name.value_or("<none>");
  }

  struct FolderCase {
    std::optional<std::filesystem::path> path;
    std::optional<std::filesystem::path> folder;
  };
  // A folder is expected just for absolute paths. content:/x/doc.pdf has a parent, but it does not
  // begin with a slash and so yields none.
  for (const FolderCase& c : std::vector<FolderCase>{{"/home/u/doc.pdf", "/home/u"},
                                                     {"/doc.pdf", "/"},
                                                     {"doc.pdf", std::nullopt},
                                                     {"content:/x/doc.pdf", std::nullopt},
                                                     {std::nullopt, std::nullopt}}) {
    app.document = fake_document({{1, 1}}, "doc.pdf", c.path);
    EXPECT_EQ(document_folder(app), c.folder) << (c.path ? c.path->string() : "<none>");
  }

  set_ui_language(Lang::De);
  app.document = fake_document({{1, 1}}, std::nullopt);
  app.modified = true;
  // The three slots cover the three sources of a title: slot 0 is active and read from the App,
  // slot 1 is parked with its own document, and slot 2 holds no state, so it is untitled and
  // unmodified.
  app.tabs.emplace_back(TabState::new_tab());
  app.tabs[1]->document = fake_document({{1, 1}}, "zwei.pdf");
  app.tabs[1]->modified = true;
  app.tabs.emplace_back();
  EXPECT_EQ(tab_titles(app), (std::vector<TabTitle>{{"Unbenannt", true}, {"zwei.pdf", true}, {"Unbenannt", false}}));
  set_ui_language(Lang::En);
}

TEST(Tabs, TabKeysWrapAndCtrlWClosesOnlyWhatIsThere) {
  AppHarness h;
  App& app = h.app;
  FrameInput input;
  input.keys = {test::key(Key::W, true)};
  tab_shortcuts(app, input);  // one empty tab: nothing
  // The key is used up even when there is nothing to close, so nothing later in the frame reacts
  // to it.
  EXPECT_TRUE(input.keys[0].consumed);
  EXPECT_EQ(app.tabs.size(), 1u);

  three_tabs(app, 2);
  input.keys = {test::key(Key::Tab, true)};
  tab_shortcuts(app, input);
  EXPECT_EQ(app.active_tab, 0u);  // from the last to the first
  input.keys = {test::key(Key::Tab, true, true)};
  tab_shortcuts(app, input);
  EXPECT_EQ(app.active_tab, 2u);  // Shift form first: back from the first to the last
  // Both keys arrive in one frame and are handled close first. Closing c at index 2 leaves a and b
  // with b active at 1; the next tab after that wraps to 0.
  input.keys = {test::key(Key::W, true), test::key(Key::Tab, true)};
  tab_shortcuts(app, input);  // closes c, then the next of b wraps to a
  EXPECT_EQ(titles(app), (std::vector<std::string>{"a.pdf", "b.pdf"}));
  EXPECT_EQ(app.active_tab, 0u);

  // Closes the inactive b.pdf, which leaves a.pdf alone in slot 0.
  close_tab(app, 1);
  input.keys = {test::key(Key::Tab, true)};
  tab_shortcuts(app, input);  // one tab: nothing
  EXPECT_EQ(app.active_tab, 0u);
  input.keys = {test::key(Key::W, true)};
  tab_shortcuts(app, input);  // the only tab with a document closes
  EXPECT_FALSE(app.document);
}

}  // namespace
}  // namespace qv
