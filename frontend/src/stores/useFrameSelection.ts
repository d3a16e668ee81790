// A store selection that re-renders its component at most once per animation
// frame. Points may arrive faster than the screen shows them (a fast replay
// delivers over a hundred a second); a gauge only needs the value of the
// frame it is drawn in, so the renders in between are skipped.

import { useEffect, useRef, useState } from 'react';
import type { StoreApi, UseBoundStore } from 'zustand';

export function useFrameSelection<S, T>(store: UseBoundStore<StoreApi<S>>, selector: (state: S) => T): T {
  const selectorRef = useRef(selector);
  useEffect(() => {
    selectorRef.current = selector;
  });
  const [value, setValue] = useState(() => selector(store.getState()));

  useEffect(() => {
    let frame = 0;
    const take = () => {
      frame = 0;
      const next = selectorRef.current(store.getState());
      setValue((previous) => (Object.is(previous, next) ? previous : next));
    };
    const unsubscribe = store.subscribe(() => {
      if (frame === 0) frame = requestAnimationFrame(take);
    });
    // A change between the first render and the subscription is not missed.
    take();
    return () => {
      unsubscribe();
      if (frame !== 0) cancelAnimationFrame(frame);
    };
  }, [store]);

  return value;
}
