// The live charts' frame loop: store changes are coalesced into at most one
// render per animation frame, and rendering never takes more than half the
// page's time, so a fast replay cannot keep the page busy drawing.

import { useCallback, useEffect, useRef, useState } from 'react';
import { useEventStore } from '../stores/eventStore';
import { useRoastingStore } from '../stores/roastingStore';

/** Runs `render` in a frame after every new point or event; returns the request for other changes. */
export function useChartFrames(render: () => void): () => void {
  const renderRef = useRef(render);
  useEffect(() => {
    renderRef.current = render;
  });
  const requestRef = useRef<() => void>(() => {});

  useEffect(() => {
    let frame = 0;
    let waiting: ReturnType<typeof setTimeout> | null = null;
    let lastEnd = 0;
    let lastCost = 0;
    const run = () => {
      frame = 0;
      const started = performance.now();
      renderRef.current();
      // uPlot redraws in a microtask right after this frame's work.
      queueMicrotask(() => {
        lastEnd = performance.now();
        lastCost = lastEnd - started;
      });
    };
    const request = () => {
      if (frame !== 0 || waiting !== null) return;
      const rest = lastEnd + lastCost - performance.now();
      if (rest <= 0) {
        frame = requestAnimationFrame(run);
        return;
      }
      waiting = setTimeout(() => {
        waiting = null;
        frame = requestAnimationFrame(run);
      }, rest);
    };
    requestRef.current = request;
    const unsubRoasting = useRoastingStore.subscribe((s, p) => {
      if (s.dataPointsVersion !== p.dataPointsVersion || s.dataPoints !== p.dataPoints) request();
    });
    const unsubEvents = useEventStore.subscribe((s, p) => {
      if (s.events !== p.events) request();
    });
    return () => {
      requestRef.current = () => {};
      unsubRoasting();
      unsubEvents();
      if (frame !== 0) cancelAnimationFrame(frame);
      if (waiting !== null) clearTimeout(waiting);
    };
  }, []);

  return useCallback(() => requestRef.current(), []);
}

/** The chart width for a container: its width less 16 pixels, at least 100; 0 until measured. */
export function useChartWidth(containerRef: React.RefObject<HTMLElement | null>): number {
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const el = containerRef.current;
    if (!el) return;
    const observer = new ResizeObserver(() => setWidth(chartWidthOf(el)));
    observer.observe(el);
    return () => observer.disconnect();
  }, [containerRef]);
  return width;
}

export function chartWidthOf(el: HTMLElement): number {
  return Math.max(100, Math.floor(el.clientWidth) - 16);
}
