// Writes to one command run one at a time, in request order, and the newest
// request replaces one that is still waiting: a stale value can never land
// after a newer one, and a hung controller collects no backlog.

export type Superseded = { superseded: true };

interface Waiting<T> {
  job: () => Promise<T>;
  resolve: (value: T | Superseded) => void;
  reject: (reason: unknown) => void;
}

interface Lane<T> {
  waiting: Waiting<T> | null;
}

export class CommandLanes<T> {
  private readonly lanes = new Map<string, Lane<T>>();

  /** Runs the job after the running write of this key; resolves { superseded } when a newer one took its place. */
  run(key: string, job: () => Promise<T>): Promise<T | Superseded> {
    const lane = this.lanes.get(key);
    if (!lane) {
      this.lanes.set(key, { waiting: null });
      return this.start(key, job);
    }
    return new Promise<T | Superseded>((resolve, reject) => {
      lane.waiting?.resolve({ superseded: true });
      lane.waiting = { job, resolve, reject };
    });
  }

  private start(key: string, job: () => Promise<T>): Promise<T> {
    const finish = () => {
      const lane = this.lanes.get(key);
      const next = lane?.waiting;
      if (!lane || !next) {
        this.lanes.delete(key);
        return;
      }
      lane.waiting = null;
      this.start(key, next.job).then(next.resolve, next.reject);
    };
    let running: Promise<T>;
    try {
      running = job();
    } catch (error) {
      running = Promise.reject(error);
    }
    running.then(finish, finish);
    return running;
  }
}
