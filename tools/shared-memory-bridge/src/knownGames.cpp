#include "knownGames.h"

#include <array>
#include <utility>

namespace {

constexpr KnownMapping mappingOf(const wchar_t* name, CopyRule rule)
{
    return KnownMapping{name, sharedMemoryFileName(name), rule};
}

// A game's pages, and LMU's lock as a mapping of its own: its file is our
// lock with the reader.
constexpr KnownGame knownGameOf(const SharedMemoryGameRow& row)
{
    KnownGame game{row.bridgeTitle, {}, 0};
    for (int i = 0; i < row.pageCount; ++i)
        game.mappings[game.mappingCount++] = mappingOf(row.pages[i].name, row.pages[i].rule);
    if (row.lockName)
        game.mappings[game.mappingCount++] = mappingOf(row.lockName, CopyRule::lmuLock);
    return game;
}

template <std::size_t... I>
constexpr std::array<KnownGame, sizeof...(I)> knownGamesOf(std::index_sequence<I...>)
{
    return {{knownGameOf(SHARED_MEMORY_GAME_ROWS[I])...}};
}

constexpr std::array<KnownGame, SHARED_MEMORY_GAME_ROW_COUNT> games =
    knownGamesOf(std::make_index_sequence<SHARED_MEMORY_GAME_ROW_COUNT>());

}  // namespace

const KnownGame* const knownGames = games.data();
const int knownGameCount = SHARED_MEMORY_GAME_ROW_COUNT;
