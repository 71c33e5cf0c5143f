// A pool of objects built from prefabs: each waits, switched off, for the prefab that built it,
// and what was destroyed while it waited is never handed out.
#include <gtest/gtest.h>

#include "engine/core/object.h"
#include "engine/core/prefab_pool.h"
#include "engine/core/world.h"

using namespace pk;

TEST(PrefabPool, HandsOutWhatWaitsForThatPrefabOnly) {
  World world;
  Prefab rock = Template([](Object& o) { o.SetName("Rock"); });
  Prefab star = Template([](Object& o) { o.SetName("Star"); });
  const Prefab sameRock = rock;  // a copy is the same prefab
  ASSERT_EQ(sameRock.id(), rock.id());
  ASSERT_NE(star.id(), rock.id());

  PrefabPool pool;
  Object* a = world.Instantiate("Thing", rock.build());
  Object* b = world.Instantiate("Thing", star.build());
  Object* c = world.Instantiate("Thing", rock.build());
  pool.PutAway(*a, rock.id());
  pool.PutAway(*b, star.id());
  pool.PutAway(*c, rock.id());
  pool.PutAway(*c, rock.id());  // already waiting: not twice
  EXPECT_FALSE(a->activeSelf());
  EXPECT_EQ(pool.waiting(), 3u);
  EXPECT_EQ(pool.waitingFor(rock.id()), 2u);

  // What was destroyed while waiting is dropped, not handed out.
  world.DestroyImmediate(c);
  EXPECT_EQ(pool.waitingFor(rock.id()), 1u);
  Object* taken = pool.Take(sameRock.id());
  EXPECT_EQ(taken, a);
  EXPECT_FALSE(taken->activeSelf()) << "off until the caller has placed it";
  EXPECT_EQ(pool.Take(rock.id()), nullptr);
  EXPECT_EQ(pool.Take(star.id()), b);
  EXPECT_EQ(pool.waiting(), 0u);
}
