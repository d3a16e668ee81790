/** The roaster's stored protocol as the protocol text of a connect request. */
export function toBackendProtocol(kind: string | null | undefined): string {
  switch (kind) {
    case 's7':
      return 's7';
    case 'modbus':
      return 'modbus';
    case 'fidget':
      return 'phidget';
    case 'websocket':
      return 'artisan';
    default:
      return 'modbus';
  }
}
