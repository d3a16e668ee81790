// The splash watches for a failing start before any other module loads; the
// translation layer is set up before anything renders.
import { hideSplash } from './splash';
import './i18n';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './App';
import { ToastProvider } from './controls/ToastProvider';
import { invoke, isInShell, listen } from './bridge';
import './styles.css';

declare global {
  interface Window {
    // The bridge as the developer console and the browser tests reach it.
    brimvale?: { invoke: typeof invoke; listen: typeof listen; isInShell: typeof isInShell };
  }
}
window.brimvale = { invoke, listen, isInShell };

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <ToastProvider>
      <App />
    </ToastProvider>
  </StrictMode>,
);
hideSplash();
