// The trigger chime: one shared looping player, stopped after the asked duration.

export const NOTIFICATION_SOUND_URL = '/assets/trigger-notification-IsaVly2E.mp3';

let audio: HTMLAudioElement | null = null;
let stopTimer: ReturnType<typeof setTimeout> | null = null;

export function playNotification(seconds: number): void {
  try {
    if (!audio) {
      audio = new Audio(NOTIFICATION_SOUND_URL);
      audio.loop = true;
    }
    const player = audio;
    if (stopTimer) clearTimeout(stopTimer);
    player.currentTime = 0;
    player.play().catch((error) => console.warn('[TriggerEngine] Audio play failed:', error instanceof Error ? error.message : String(error)));
    stopTimer = setTimeout(() => {
      stopTimer = null;
      player.pause();
      player.currentTime = 0;
    }, seconds * 1000);
  } catch (error) {
    console.warn('[TriggerEngine] Audio error:', error instanceof Error ? error.message : String(error));
  }
}
