#pragma once
// A stable sort that never touches the heap (std::stable_sort asks for a temporary buffer on every
// call). Insertion sort: for the short lists a frame sorts — cameras, canvases, draw lists of a few
// hundred — it is as fast, and a list already in order costs one pass.
#include <iterator>
#include <utility>

namespace pk {

template <class It, class Less>
void StableSortInPlace(It first, It last, Less less) {
  if (first == last) return;
  for (It i = std::next(first); i != last; ++i) {
    auto value = std::move(*i);
    It j = i;
    while (j != first) {
      It prev = std::prev(j);
      if (!less(value, *prev)) break;
      *j = std::move(*prev);
      j = prev;
    }
    *j = std::move(value);
  }
}

}  // namespace pk
