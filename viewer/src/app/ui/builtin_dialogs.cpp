/*
 * Draws the file chooser, the message box and the print dialog as forms that keep their whole
 * state between frames. A builder turns a request into a form. The matching draw function is then
 * called once per frame, changes the form from the user's input and returns true once `answer` is
 * set; after that it draws nothing more. In the chooser, clicks, double clicks and Enter all go
 * through `accept`, which checks the choice and may first raise the overwrite question. The
 * folder's entries come from a listing cached in the form, so the disk is not read every frame.
 */
#include "app/ui/builtin_dialogs.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include <fmt/format.h>

#include "app/ui/buttons.hpp"
#include "app/ui/dialogs.hpp"
#include "app/ui/item_probe.hpp"
#include "app/ui/layout.hpp"
#include "app/ui/widgets.hpp"
#include "pdf/ui_language.hpp"
#include "platform/file_io.hpp"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Falls through three steps: the wanted folder if it is a directory, then HOME if it is set, not
// empty and a directory, then "/". The wanted folder is made absolute so that the parent button
// can climb out of a relative one.
fs::path start_folder(const std::optional<fs::path>& wanted) {
  std::error_code ec;
  if (wanted && fs::is_directory(*wanted, ec)) return fs::absolute(*wanted, ec);
  if (const char* home = std::getenv("HOME"); home && *home && fs::is_directory(home, ec)) return home;
  return "/";
}

// Only A to Z change; every other byte, such as those of an umlaut in UTF-8, is returned as it is,
// whatever the locale.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Used both for measuring a button row and for drawing its buttons. If the two differed, the row
// would no longer end at the right edge.
constexpr float BUTTON_MIN_WIDTH = 90.0f;

// Puts the cursor where a row of buttons with these labels ends at the right edge.
void align_buttons_right(std::initializer_list<const char*> labels) {
  // The widths plus one gap fewer than there are buttons: two buttons 90 wide with a spacing of 8
  // give 188. The list needs at least one label, as `size() - 1` is unsigned and would wrap for an
  // empty one.
  float total = 0;
  for (const char* label : labels) total += text_button_width(label, BUTTON_MIN_WIDTH);
  total += ImGui::GetStyle().ItemSpacing.x * static_cast<float>(labels.size() - 1);
  align_right(total);
}

bool plain_button(const char* label) { return text_button(label, BUTTON_MIN_WIDTH); }

const char* accept_label(FileChooser::Mode mode) {
  switch (mode) {
    case FileChooser::OpenFiles: return tr("Open", "Öffnen");
    case FileChooser::SaveFile: return tr("Save", "Speichern");
    case FileChooser::ChooseFolder: return tr("Choose", "Auswählen");
  }
  return "";
}

// The chooser's answer once the user accepts: none when nothing usable is chosen yet.
std::optional<std::vector<fs::path>> accepted_paths(FileChooser& chooser) {
  switch (chooser.mode) {
    case FileChooser::OpenFiles: {
      if (chooser.selected.empty()) return std::nullopt;
      std::vector<fs::path> paths;
      // `selected` holds bare names, which are valid only together with the folder they were
      // picked in.
      for (const std::string& name : chooser.selected) paths.push_back(chooser.folder / name);
      return paths;
    }
    case FileChooser::SaveFile: {
      // A slash is refused because joining would then leave the folder shown: "a/b" would land in
      // a subfolder, and a name starting with "/" would replace the folder altogether.
      if (chooser.name.empty() || chooser.name.find('/') != std::string::npos) return std::nullopt;
      return std::vector<fs::path>{chooser.folder / chooser.name};
    }
    case FileChooser::ChooseFolder: return std::vector<fs::path>{chooser.folder};
  }
  return std::nullopt;
}

void accept(FileChooser& chooser) {
  std::optional<std::vector<fs::path>> paths = accepted_paths(chooser);
  if (!paths) return;
  std::error_code ec;
  // The first acceptance of an existing name only raises the question and leaves `answer` empty,
  // so the form stays open. The Replace button then sets the answer itself without coming back
  // here.
  if (chooser.mode == FileChooser::SaveFile && chooser.confirm_overwrite && fs::exists(paths->front(), ec) &&
      !chooser.asking_overwrite) {
    chooser.asking_overwrite = true;
    return;
  }
  chooser.answer = std::move(*paths);
}

// The chooser's entries, read from the disk only when what it lists has changed.
const std::expected<std::vector<FolderEntry>, std::string>& listed_entries(FileChooser& chooser) {
  // The returned reference points into the form's cached listing and holds until a later call
  // replaces it. A failed read is cached too, so an unreadable folder is not tried again until the
  // folder, filter or mode changes.
  std::optional<FileChooser::Listing>& listing = chooser.listing;
  if (!listing || listing->folder != chooser.folder || listing->filter != chooser.filter || listing->mode != chooser.mode)
    listing = FileChooser::Listing{chooser.folder, chooser.filter, chooser.mode, list_folder(chooser)};
  return listing->entries;
}

// The picked names belong to the folder being left, so they are dropped; a typed save name is
// kept.
void enter_folder(FileChooser& chooser, const fs::path& folder) {
  chooser.folder = folder;
  chooser.selected.clear();
}

}  // namespace

FileChooser open_files_chooser(const OpenFilesRequest& request) {
  FileChooser chooser;
  chooser.mode = FileChooser::OpenFiles;
  chooser.title = request.multiple ? tr("Open files", "Dateien öffnen") : tr("Open file", "Datei öffnen");
  chooser.filters = request.filters;
  chooser.multiple = request.multiple;
  chooser.folder = start_folder(request.start_folder);
  return chooser;
}

FileChooser save_file_chooser(const SaveFileRequest& request) {
  FileChooser chooser;
  chooser.mode = FileChooser::SaveFile;
  chooser.title = tr("Save as", "Speichern unter");
  chooser.filters = request.filters;
  chooser.name = request.suggested_name;
  chooser.confirm_overwrite = request.confirm_overwrite;
  chooser.folder = start_folder(request.start_folder);
  return chooser;
}

// Sets no filters: in this mode `list_folder` leaves files out before it would look at one.
FileChooser folder_chooser(const FolderRequest& request) {
  FileChooser chooser;
  chooser.mode = FileChooser::ChooseFolder;
  chooser.title = request.title.empty() ? std::string(tr("Choose a folder", "Ordner auswählen")) : request.title;
  chooser.folder = start_folder(request.start_folder);
  return chooser;
}

bool filter_matches(const FileFilter& filter, std::string_view name) {
  // Only the part after the last dot counts: "Scan.PDF" matches "pdf", while "a.tar.gz" matches
  // "gz" but not "tar.gz". Extensions are therefore compared without a leading dot.
  const std::size_t dot = name.rfind('.');
  for (const std::string& extension : filter.extensions) {
    if (extension == "*") return true;
    // A name without a dot, or with its only dot in front, has no extension and can match only
    // "*". The loop goes on because "*" may still follow in the list.
    if (dot == std::string_view::npos || dot == 0) continue;
    const std::string_view own = name.substr(dot + 1);
    // The sizes are compared first because `std::equal` reads as many characters from the
    // extension as the name's own part has.
    if (own.size() == extension.size() &&
        std::equal(own.begin(), own.end(), extension.begin(), [](char a, char b) { return ascii_lower(a) == ascii_lower(b); }))
      return true;
  }
  return false;
}

std::expected<std::vector<FolderEntry>, std::string> list_folder(const FileChooser& chooser) {
  std::error_code ec;
  fs::directory_iterator it(chooser.folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", path_display_text(chooser.folder), ec.message()));
  std::vector<FolderEntry> folders, files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An error while moving through the folder ends the listing with the entries read so far; only
    // a failure to open the folder is returned as an error.
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    // Kept apart from `ec` so that one entry whose type cannot be read does not end the loop. Such
    // an entry is treated as a file.
    std::error_code type_error;
    if (it->is_directory(type_error)) {
      folders.push_back({name, true});
    } else if (chooser.mode != FileChooser::ChooseFolder) {
      // No filters means that every file is shown. That test must come first, since `size() - 1`
      // would wrap on an empty list; an index past the end uses the last filter.
      const bool shown = chooser.filters.empty() || filter_matches(chooser.filters[std::min(chooser.filter, chooser.filters.size() - 1)], name);
      if (shown) files.push_back({name, false});
    }
  }
  // Names are compared byte by byte, so "Zoo" comes before "apple".
  auto by_name = [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; };
  std::sort(folders.begin(), folders.end(), by_name);
  std::sort(files.begin(), files.end(), by_name);
  folders.insert(folders.end(), files.begin(), files.end());
  return folders;
}

bool draw_file_chooser(FileChooser& chooser) {
  if (chooser.answer) return true;
  const float width = dialog_width(620);
  begin_modal_window("##file_chooser", width);
  heading_text(chooser.title);

  if (icon_label_button(icon::CHEVRON_UP, tr("Parent folder", "Übergeordneter Ordner")) && chooser.folder.has_parent_path())
    enter_folder(chooser, chooser.folder.parent_path());
  ImGui::SameLine();
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(path_display_text(chooser.folder).c_str());

  // Fetched after the parent button, so a click on it already shows the new folder's entries in
  // this frame.
  const std::expected<std::vector<FolderEntry>, std::string>& entries = listed_entries(chooser);
  ImGui::BeginChild("##entries", {width, 300}, true);
  if (!entries) {
    ImGui::TextWrapped("%s", entries.error().c_str());
  } else {
    for (const FolderEntry& entry : *entries) {
      const std::string label = path_display_text(entry.name) + (entry.folder ? "/" : "");
      const bool selected = !entry.folder && chooser.selected.contains(entry.name);
      ImGui::PushID(entry.name.c_str());
      if (ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_AllowDoubleClick)) {
        const bool twice = ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
        if (entry.folder) {
          // A single click enters a folder when choosing folders, as there is nothing else to
          // pick; in the other modes it takes a double click.
          if (twice || chooser.mode == FileChooser::ChooseFolder) {
            enter_folder(chooser, chooser.folder / entry.name);
            ImGui::PopID();
            // The remaining entries belong to the folder just left, so the loop stops. The ID is
            // popped first to keep the toolkit's ID stack balanced.
            break;
          }
        } else if (chooser.mode == FileChooser::SaveFile) {
          chooser.name = entry.name;
          if (twice) accept(chooser);
        } else {
          // `selected` was read before this clearing. With a and b picked, Ctrl and a click on b
          // leaves a, while a plain click on b leaves b alone.
          if (!(chooser.multiple && ImGui::GetIO().KeyCtrl)) chooser.selected.clear();
          if (selected && chooser.multiple && ImGui::GetIO().KeyCtrl) chooser.selected.erase(entry.name);
          else chooser.selected.insert(entry.name);
          if (twice) accept(chooser);
        }
      }
      ImGui::PopID();
    }
  }
  ImGui::EndChild();

  if (chooser.mode == FileChooser::SaveFile) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(tr("Name:", "Name:"));
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1);
    // The question was about the former name, so any edit withdraws it and the new name is checked
    // afresh.
    if (ImGui::InputText("##name", &chooser.name)) chooser.asking_overwrite = false;
  }
  if (chooser.mode != FileChooser::ChooseFolder && !chooser.filters.empty()) {
    // Brings the index into range before it is used below: 5 with three filters becomes 2.
    chooser.filter = std::min(chooser.filter, chooser.filters.size() - 1);
    ImGui::SetNextItemWidth(-1);
    if (ImGui::BeginCombo("##filter", chooser.filters[chooser.filter].name.c_str())) {
      for (std::size_t i = 0; i < chooser.filters.size(); ++i) {
        if (ImGui::Selectable(chooser.filters[i].name.c_str(), i == chooser.filter)) {
          chooser.filter = i;
          // Picked files may not match the new filter and would otherwise stay chosen without
          // being listed.
          chooser.selected.clear();
        }
        note_item(fmt::format("##filter_{}", i));
      }
      ImGui::EndCombo();
    }
    note_item("##filter");
  }
  ImGui::Dummy({0, 4});

  if (chooser.asking_overwrite) {
    ImGui::TextWrapped("%s", fmt::format(fmt::runtime(tr("“{}” already exists. Replace it?", "„{}“ gibt es schon. Ersetzen?")),
                                         path_display_text(chooser.name))
                                 .c_str());
    const char* back = tr("Back", "Zurück");
    const char* replace = tr("Replace", "Ersetzen");
    align_buttons_right({back, replace});
    // Escape only takes back the question here. The branch that cancels the whole chooser is not
    // run in the same frame, so one press does not do both.
    if (plain_button(back) || key_pressed(ImGuiKey_Escape, false)) chooser.asking_overwrite = false;
    ImGui::SameLine();
    if (primary_button(replace, BUTTON_MIN_WIDTH)) chooser.answer = accepted_paths(chooser);
  } else {
    const char* cancel = tr("Cancel", "Abbrechen");
    const char* ok = accept_label(chooser.mode);
    align_buttons_right({cancel, ok});
    // An empty list is an answer and closes the form, unlike no value, which keeps it open.
    if (plain_button(cancel) || key_pressed(ImGuiKey_Escape, false)) chooser.answer = std::vector<fs::path>{};
    ImGui::SameLine();
    // With nothing usable chosen, `accept` changes nothing and the form stays open.
    if (primary_button(ok, BUTTON_MIN_WIDTH) || key_pressed(ImGuiKey_Enter, false)) accept(chooser);
  }
  end_modal_window();
  return chooser.answer.has_value();
}

bool draw_message_box(MessageBoxForm& form) {
  if (form.answer) return true;
  begin_modal_window("##message_box", dialog_width(440), true);
  heading_text(form.request.title);
  ImGui::Dummy({0, 2});
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(dialog_width(440), ImGui::GetIO().DisplaySize.x - 120));
  ImGui::TextUnformatted(form.request.text.c_str());
  ImGui::PopTextWrapPos();
  ImGui::Dummy({0, 8});
  const bool escape = key_pressed(ImGuiKey_Escape, false), enter = key_pressed(ImGuiKey_Enter, false);
  switch (form.request.buttons) {
    case MessageButtons::Ok: {
      align_buttons_right({"OK"});
      if (primary_button("OK", BUTTON_MIN_WIDTH) || escape || enter) form.answer = MessageAnswer::Ok;
      break;
    }
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel: {
      const bool with_cancel = form.request.buttons == MessageButtons::YesNoCancel;
      const char* yes = tr("Yes", "Ja");
      const char* no = tr("No", "Nein");
      const char* cancel = tr("Cancel", "Abbrechen");
      // The labels are measured as the same set that is drawn below; Cancel counts only when it is
      // shown.
      if (with_cancel) align_buttons_right({cancel, no, yes});
      else align_buttons_right({no, yes});
      if (with_cancel && plain_button(cancel)) form.answer = MessageAnswer::Cancel;
      if (with_cancel) ImGui::SameLine();
      if (plain_button(no)) form.answer = MessageAnswer::No;
      ImGui::SameLine();
      if (primary_button(yes, BUTTON_MIN_WIDTH) || enter) form.answer = MessageAnswer::Yes;
      // Comes after the buttons, so Escape wins over an Enter in the same frame. Without a Cancel
      // button it answers No.
      if (escape) form.answer = with_cancel ? MessageAnswer::Cancel : MessageAnswer::No;
      break;
    }
  }
  end_modal_window();
  return form.answer.has_value();
}

PrintDialogForm print_dialog_form(const PrintDialogRequest& request) {
  PrintDialogForm form;
  form.request = request;
  form.choice.destination = request.selected_destination;
  form.choice.page_range = request.page_range;
  form.choice.from_page = request.from_page;
  form.choice.to_page = request.to_page;
  form.choice.copies = request.copies;
  return form;
}

bool draw_print_dialog(PrintDialogForm& form) {
  if (form.answer) return true;
  const PrintDialogRequest& request = form.request;
  PrintDialogAnswer& choice = form.choice;
  begin_modal_window("##print_dialog", dialog_width(400));
  heading_text(tr("Print", "Drucken"));

  const bool any_printer = !request.destinations.empty();
  auto printer_name = [&](std::size_t i) {
    const PrintDestination& d = request.destinations[i];
    // The descriptive text is preferred to the queue name, and an instance is added in brackets:
    // "Office" with instance "duplex" reads "Office (duplex)".
    std::string name = d.info.empty() ? d.name : d.info;
    if (!d.instance.empty()) name += " (" + d.instance + ")";
    return name;
  };
  if (any_printer) {
    // The request's index may lie past the end. The clamp stands inside this branch because
    // `size() - 1` would wrap without printers.
    choice.destination = std::min(choice.destination, request.destinations.size() - 1);
    ImGui::SetNextItemWidth(-1);
    if (ImGui::BeginCombo("##printer", printer_name(choice.destination).c_str())) {
      for (std::size_t i = 0; i < request.destinations.size(); ++i) {
        if (ImGui::Selectable(printer_name(i).c_str(), i == choice.destination)) choice.destination = i;
        note_item(fmt::format("##printer_{}", i));
      }
      ImGui::EndCombo();
    }
    note_item("##printer");
  } else {
    ImGui::TextWrapped("%s", tr("No printer is set up.", "Es ist kein Drucker eingerichtet."));
  }

  if (ImGui::RadioButton(tr("All pages", "Alle Seiten"), !choice.page_range)) choice.page_range = false;
  if (ImGui::RadioButton(tr("Pages", "Seiten"), choice.page_range)) choice.page_range = true;
  // `std::clamp` needs low not above high, so a maximum below the minimum is raised to it: 1 and 0
  // give the range 1 to 1.
  const int low = request.min_page, high = std::max<int>(request.min_page, request.max_page);
  auto page_field = [&](const char* id, std::uint16_t& value) {
    // Edited as an int and clamped before narrowing. With a last page of 12, a typed 70000 becomes
    // 12; narrowed first, it would turn into 4464.
    int v = value;
    ImGui::SetNextItemWidth(110);
    // Editing either page number also switches the choice from all pages to the range.
    if (ImGui::InputInt(id, &v)) choice.page_range = true;
    value = static_cast<std::uint16_t>(std::clamp(v, low, high));
  };
  ImGui::SameLine();
  page_field("##from", choice.from_page);
  ImGui::SameLine();
  ImGui::TextUnformatted(tr("to", "bis"));
  ImGui::SameLine();
  page_field("##to", choice.to_page);

  int copies = choice.copies;
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(tr("Copies", "Exemplare"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(110);
  ImGui::InputInt("##copies", &copies);
  // Applied every frame, so a count of 0 from the request becomes 1 as well, not only a typed one.
  choice.copies = static_cast<std::uint16_t>(std::clamp(copies, 1, static_cast<int>(MAX_PRINT_COPIES)));

  ImGui::Dummy({0, 6});
  const char* cancel = tr("Cancel", "Abbrechen");
  const char* print = tr("Print", "Drucken");
  align_buttons_right({cancel, print});
  // The outer value is set and the inner one empty, which means cancelled. Assigning
  // `std::nullopt` instead would clear the outer value and leave the form open.
  if (plain_button(cancel) || key_pressed(ImGuiKey_Escape, false)) form.answer = std::optional<PrintDialogAnswer>{};
  ImGui::SameLine();
  // Without a printer there is no destination that `choice` could name, so only Cancel or Escape
  // can end the form.
  ImGui::BeginDisabled(!any_printer);
  if (primary_button(print, BUTTON_MIN_WIDTH)) form.answer = std::optional<PrintDialogAnswer>{choice};
  ImGui::EndDisabled();
  end_modal_window();
  return form.answer.has_value();
}

}  // namespace qv
