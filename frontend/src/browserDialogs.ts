// Page-level stand-ins for the shell's dialog commands in browser mode: the
// loopback server has no window to open a dialog in, so the page asks the
// operator with the browser's own prompt, confirm and alert. A file dialog
// becomes a prompt for a path on the machine running brimvale.

const PREFIX = 'plugin:dialog|';

interface FileDialogOptions {
  title?: string;
  defaultPath?: string;
  multiple?: boolean;
}

export function isDialogCommand(cmd: string): boolean {
  return cmd.startsWith(PREFIX);
}

export function browserDialog(cmd: string, args: Record<string, unknown>): unknown {
  const command = cmd.slice(PREFIX.length);
  switch (command) {
    case 'open':
    case 'save': {
      const options = (args.options ?? {}) as FileDialogOptions;
      const fallbackTitle = command === 'open' ? 'Path of the file to open' : 'Path of the file to save';
      const path = window.prompt(options.title ?? fallbackTitle, options.defaultPath ?? '');
      if (path === null || path.trim() === '') return null;
      return command === 'open' && options.multiple ? [path.trim()] : path.trim();
    }
    case 'ask':
    case 'confirm':
      return window.confirm(withTitle(args));
    case 'message':
      window.alert(withTitle(args));
      return null;
    default:
      throw `Command ${cmd} not found`;
  }
}

function withTitle(args: Record<string, unknown>): string {
  const message = String(args.message ?? '');
  return typeof args.title === 'string' && args.title !== '' ? `${args.title}\n\n${message}` : message;
}
