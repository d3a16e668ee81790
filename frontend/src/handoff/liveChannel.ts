// The one realtime channel of the application ("live-session:<id>"). Opening
// a channel closes the previous one. While the channel is down, live points
// wait in a local buffer and go out in order once it is back.
import type { RealtimeChannel } from '@supabase/supabase-js';
import { cloudClient } from '../cloudClient/cloudClient';
import type { RecordedPoint } from '../model/roastRecords';

export type ChannelHandlers = Record<string, (payload: unknown) => void>;

let channel: RealtimeChannel | null = null;
let connected = false;
let buffered: RecordedPoint[] = [];

/** Opens the session's channel; the promise settles when the service accepts or drops the subscription. */
export function openChannel(sessionId: string, handlers: ChannelHandlers, statusLog: string): Promise<void> {
  closeChannel();
  const opened = cloudClient.channel(`live-session:${sessionId}`);
  channel = opened;
  for (const [event, handle] of Object.entries(handlers)) {
    opened.on('broadcast', { event }, (message: { payload?: unknown }) => handle(message.payload));
  }
  return new Promise((resolve, reject) => {
    opened.subscribe((status) => {
      if (channel !== opened) return;
      console.log(statusLog, status);
      if (status === 'SUBSCRIBED') {
        setConnected(true);
        resolve();
      } else {
        setConnected(false);
        if (status !== 'CHANNEL_ERROR') reject(new Error(status));
      }
    });
  });
}

export function closeChannel(): void {
  const closing = channel;
  channel = null;
  connected = false;
  buffered = [];
  if (closing) void cloudClient.removeChannel(closing);
}

export const isChannelOpen = () => channel !== null;

export async function sendBroadcast(event: string, payload: unknown): Promise<void> {
  if (!channel) throw new Error('no channel');
  const result = await channel.send({ type: 'broadcast', event, payload });
  if (result !== 'ok') throw new Error(`broadcast ${event}: ${result}`);
}

/** A recorded live point for the other device; kept in order while the channel is down. */
export function broadcastDataPoint(point: RecordedPoint): void {
  if (!channel) return;
  if (!connected) {
    buffered.push(point);
    return;
  }
  sendBroadcast('data_point', point).catch((error) => console.warn('[live-sync] data_point send failed:', error));
}

function setConnected(next: boolean): void {
  if (next === connected) return;
  connected = next;
  if (!next) {
    console.log('[live-sync] disconnected, buffering locally');
    return;
  }
  const pending = buffered;
  buffered = [];
  // Sent without waiting between points, so a newer live point cannot overtake them.
  for (const point of pending) broadcastDataPoint(point);
}
