import '../i18n';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { RoastSession } from '../model/roastSession';
import { useSessionStore } from '../stores/sessionStore';
import { VIEWS } from '../views';
import { AppShell } from './AppShell';
import { ViewTitle } from './ViewTitle';

// Navigation is the shell's own job: each screen is replaced by its title so
// these tests do not depend on what the screens need to start.
const titled = (key: string) => () => <ViewTitle titleKey={key} />;
const views = {
  ...VIEWS,
  roasting: { ...VIEWS.roasting, main: titled('nav:roasting') },
  batch: { ...VIEWS.batch, main: titled('nav:batch') },
  profiles: { ...VIEWS.profiles, main: titled('nav:profiles') },
  settings: { ...VIEWS.settings, main: titled('nav:settings'), panel: titled('settings:title') },
};

const navigate = (detail?: unknown) =>
  act(() => {
    window.dispatchEvent(detail === undefined ? new Event('app:navigate') : new CustomEvent('app:navigate', { detail }));
  });
const railButton = (name: string) => screen.getByRole('button', { name });
const markedButtons = () => screen.queryAllByRole('button').filter((button) => button.getAttribute('aria-current') === 'page');
const heading = () => screen.getAllByRole('heading', { level: 1 }).map((h) => h.textContent);

beforeEach(() => {
  useSessionStore.getState().selectSession({ id: 's-1' } as RoastSession);
  render(<AppShell views={views} />);
});

describe('navigation', () => {
  it('starts on roasting and the rail switches views', () => {
    expect(heading()).toEqual(['Roasting']);
    fireEvent.click(railButton('Profiles'));
    expect(heading()).toEqual(['Profiles']);
    expect(markedButtons().map((button) => button.title)).toEqual(['Profiles']);
  });

  it('a rail click on batch clears the selected batch; the window event keeps it', () => {
    navigate('batch');
    expect(heading()).toEqual(['Batch History']);
    expect(useSessionStore.getState().selectedSession?.id).toBe('s-1');
    navigate('roasting');
    fireEvent.click(railButton('Batch History'));
    expect(useSessionStore.getState().selectedSession).toBeNull();
  });

  it.each([
    ['an unknown id', 'nowhere', ['Roasting'], []],
    ['beans, which has no rail button', 'beans', ['Beans'], []],
    ['ai', 'ai', ['AI Assistant'], []],
  ])('the window event with %s', (_case, id, headings, marked) => {
    fireEvent.click(railButton('Settings'));
    navigate(id);
    expect(heading()).toEqual(headings);
    expect(markedButtons()).toEqual(marked);
  });

  it('ignores the window event without a detail', () => {
    fireEvent.click(railButton('Profiles'));
    navigate();
    expect(heading()).toEqual(['Profiles']);
  });

  it('gives only settings the secondary panel', () => {
    expect(screen.queryByRole('complementary')).toBeNull();
    fireEvent.click(railButton('Settings'));
    expect(screen.getByRole('complementary')).toBeDefined();
  });

  it('shows the connection dot as Disconnected unless connected', () => {
    expect(screen.getByTitle('Disconnected')).toBeDefined();
  });
});
