import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { cn } from '../controls/cn';
import { NavigationRail } from './NavigationRail';
import { viewIdOf, type ViewId, type ViewRegistry } from './viewRegistry';

interface AppShellProps {
  /** The screens the rail and "app:navigate" switch between. */
  views: ViewRegistry;
  /** The user badge at the foot of the rail; it opens the account settings. */
  renderBadge?: (openAccount: () => void) => ReactNode;
  /** The hand-over request banner above everything, while a request is pending. */
  banner?: ReactNode;
}

export function AppShell({ views, renderBadge, banner }: AppShellProps) {
  // Any id is kept as given: an unknown one shows the roasting screen with no rail button marked.
  const [view, setView] = useState<string>('roasting');

  // Other screens switch the view through the window event; unlike a rail
  // click it has no side effects, so a caller may select something first.
  useEffect(() => {
    const onNavigate = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      if (detail === undefined || detail === null) return;
      setView(String(detail));
    };
    window.addEventListener('app:navigate', onNavigate);
    return () => window.removeEventListener('app:navigate', onNavigate);
  }, []);

  const selectFromRail = useCallback((next: ViewId) => {
    views[next].onRailSelect?.();
    setView(next);
  }, [views]);

  const openAccount = useCallback(() => {
    setView('settings');
    views.settings.showSection?.('account');
  }, [views]);

  const { main: Main, panel: Panel } = views[viewIdOf(view, views)];
  return (
    <div className="flex h-full flex-col bg-background">
      {banner}
      <div className="h-[env(safe-area-inset-top)] shrink-0 border-b border-border" />
      <div className="flex min-h-0 flex-1">
        <NavigationRail current={view} onSelect={selectFromRail} badge={renderBadge?.(openAccount)} />
        {Panel && (
          <aside className="scrollbar-hidden w-72 shrink-0 overflow-y-auto border-x border-border bg-surface">
            <Panel />
          </aside>
        )}
        <main className="scrollbar-hidden min-w-0 flex-1 overflow-y-auto pb-[env(safe-area-inset-bottom)]">
          <div className={cn('flex min-h-full flex-col', Panel && 'max-w-[1024px]')}>
            <Main />
          </div>
        </main>
      </div>
    </div>
  );
}
