# The layer table: one line per area, bottom to top. An area uses only areas of a lower rank;
# third-party libraries are private to the area that calls them (public only where the area's
# own headers need them). docs/architecture.md explains the picture.

# --- the engine: a tree over core; it knows nothing of the game
pufkin_area(engine/core       RANK 0  PUBLIC nlohmann_json::nlohmann_json Threads::Threads)
pufkin_area(engine/store      RANK 1  USES engine/core PRIVATE SQLite::SQLite3)
pufkin_area(engine/audio      RANK 1  USES engine/core
                                      PRIVATE SDL2::SDL2 OpenAL::OpenAL PkgConfig::MPG123 PkgConfig::SNDFILE)
pufkin_area(engine/physics    RANK 1  USES engine/core PRIVATE box2d::box2d PkgConfig::BULLET)
pufkin_area(engine/animation  RANK 1  USES engine/core)
pufkin_area(engine/automation RANK 1  USES engine/core)
pufkin_area(engine/net        RANK 2  USES engine/core engine/audio engine/automation PUBLIC pufkin_common
                                      PRIVATE CURL::libcurl PkgConfig::MPG123)
pufkin_area(engine/render     RANK 1  USES engine/core PRIVATE Freetype::Freetype PkgConfig::STB ${CMAKE_DL_LIBS})
pufkin_area(engine/ui         RANK 2  USES engine/core engine/render)
pufkin_area(engine/platform   RANK 2  USES engine/core engine/render PRIVATE SDL2::SDL2 PkgConfig::STB ZLIB::ZLIB)

# --- the game, bottom to top
# Designer data under content/, read through one typed loader.
pufkin_area(game/content      RANK 5  USES engine/core)
# The model: saved keys, needs, coins and level; announces changes by typed events. (engine/ui for
# the gauges' fill, which ValuesController sets itself.)
pufkin_area(game/state        RANK 10 USES game/content engine/core engine/store engine/ui)
# SoundManager, MusicPlayer, effects; in every scene.
pufkin_area(game/sound        RANK 20 USES game/state engine/audio)
# The screen framework: windows, dialogs, buttons, the loading screen, the UI kit.
pufkin_area(game/ui           RANK 30 USES game/sound engine/ui engine/render)
# Adverts over our advert provider; analytics.
pufkin_area(game/ads          RANK 40 USES game/ui)
# Pufkin: template, animation, face, clothes, slaps, rag doll.
pufkin_area(game/character    RANK 50 USES game/ui engine/animation engine/physics)
# The features. They share the character and the screens; among themselves care uses the shop's
# catalogue, nothing else crosses.
pufkin_area(game/shop         RANK 60 USES game/character game/ads)
pufkin_area(game/conversation RANK 60 USES game/character game/ads engine/net PRIVATE pufkin_common PkgConfig::UTF8PROC)
pufkin_area(game/online       RANK 60 USES game/character game/ads engine/net PRIVATE pufkin_common)
pufkin_area(game/minigames    RANK 60 USES game/character game/ads)
pufkin_area(game/care         RANK 70 USES game/shop)
# The room: MainController, the gameplay screen's choices, the room's reactions.
pufkin_area(game/room         RANK 90 USES game/care game/conversation game/online game/minigames)
# The code that builds each scene from the pieces.
pufkin_area(game/scenes       RANK 100 USES game/room engine/automation)
