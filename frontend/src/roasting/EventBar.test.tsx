import '../i18n';
import { render } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { EventBar } from './EventBar';
import { useEventStore } from '../stores/eventStore';
import type { RoastEvent } from '../model/roastRecords';

const button = (container: HTMLElement, type: string) => container.querySelector(`[data-event="${type}"]`)!;

describe('event bar', () => {
  beforeEach(() => useEventStore.getState().clearEvents());

  it.each<[string, RoastEvent, string]>([
    // Label, time from CHARGE, bean temperature, the badge of a detected event.
    ['a bean temperature', { id: 'a', type: 'dry_end', time: 270, bt: 160.4, et: 200, auto: true }, 'DRY4:00160°A'],
    ['a missing bean temperature as a dash, not 0°', { id: 'b', type: 'dry_end', time: 270, et: 200, auto: true }, 'DRY4:00—A'],
  ])('shows an event with %s', (_name, event, shown) => {
    useEventStore.getState().addEvent({ id: 'c', type: 'charge', time: 30, bt: 200, auto: true });
    useEventStore.getState().addEvent(event);
    const { container } = render(<EventBar />);
    expect(button(container, 'dry_end').textContent).toBe(shown);
  });
});
