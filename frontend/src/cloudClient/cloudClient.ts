// The one client of the hosted service. Its address and publishable key are
// build-time settings; the defaults reach the local service.
import { createClient } from '@supabase/supabase-js';

const url = import.meta.env.VITE_CLOUD_URL ?? 'http://127.0.0.1:54321';
const key = import.meta.env.VITE_CLOUD_KEY ?? 'brimvale-local-publishable-key';

/**
 * Where the client keeps the signed-in session in local storage (the client's
 * own default name for this address, so sessions kept before stay valid).
 */
export const SESSION_STORAGE_KEY = `sb-${new URL(url).hostname.split('.')[0]}-auth-token`;

export const cloudClient = createClient(url, key, { auth: { storageKey: SESSION_STORAGE_KEY }, realtime: { vsn: '1.0.0' } });
