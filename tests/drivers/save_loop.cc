// Test driver for the store under kills: loads feed_store.json from the
// folder given, then saves it again and again, each time with the next
// generation number as its one channel, and prints "saved N" once save N
// is on disk. With --check it only loads and prints the generation it
// found ("generation N", or "generation none" for an empty store).
//
//   save_loop FOLDER [--check]
#include <iostream>
#include <string>

#include "store/store.h"

namespace {

// About 4 MB of posts, so that a save takes long enough to be cut short.
void fill(pallimo::Db& db) {
  for (int r = 0; r < 40; ++r) {
    pallimo::Room room{"cafe" + std::to_string(r), "카페 " + std::to_string(r), false, {}};
    for (int i = 0; i < 500; ++i) {
      room.items.push_back({room.cid + "/" + std::to_string(i),
                            "https://cafe.example/" + std::to_string(i),
                            "제목 " + std::to_string(i), pallimo::Kind::Board,
                            std::string(120, 'b'), "", "", i, false, false, false});
    }
    db.rooms[room.cid] = std::move(room);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: save_loop FOLDER [--check]\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  const bool check = argc > 2 && std::string(argv[2]) == "--check";
  pallimo::Store store;
  pallimo::load_store(store, folder);

  long generation = 0;
  {
    auto guard = pallimo::lock_store(store);
    pallimo::Db* db = guard.usable();
    if (!db) return 1;
    if (!db->channels.empty()) generation = std::stol(db->channels.front());
    if (check) {
      std::cout << "generation " << (db->channels.empty() ? "none" : db->channels.front())
                << std::endl;
      return 0;
    }
    if (db->rooms.empty()) fill(*db);
  }
  for (;;) {
    ++generation;
    {
      auto guard = pallimo::lock_store(store);
      guard.usable()->channels = {std::to_string(generation)};
      guard.raise_dirty();
    }
    pallimo::save_store(store, folder);
    if (store.dirty()) return 1;  // the write failed; it said why
    std::cout << "saved " << generation << std::endl;
  }
}
