import type { FastifyBaseLogger } from "fastify";
import { describe, expect, it } from "vitest";
import { z } from "zod";
import { answerSerializer } from "../src/http/schema";

const schema = z.object({ n: z.number() });
const route = { schema, method: "GET", url: "/v1/example", httpStatus: "200" };

function serializerWithLog(strict: boolean) {
  const logged: unknown[] = [];
  const log = { error: (...args: unknown[]) => logged.push(args) } as unknown as FastifyBaseLogger;
  return { serialize: answerSerializer(log, strict)(route), logged };
}

describe("answer serializer", () => {
  it("fails every answer that does not match its schema in the contract tests", () => {
    const { serialize } = serializerWithLog(true);
    for (let i = 0; i < 3; i++) expect(() => serialize({ n: "x" })).toThrow(/does not match its schema/);
    expect(serialize({ n: 1 })).toBe('{"n":1}');
  });

  it("otherwise checks the first answer and a sample after it, and always sends the answer", () => {
    const { serialize, logged } = serializerWithLog(false);
    const sent = Array.from({ length: 130 }, () => serialize({ n: "x" }));
    expect(new Set(sent)).toEqual(new Set(['{"n":"x"}']));
    // The 1st, 65th and 129th answers are checked.
    expect(logged).toHaveLength(3);
  });
});
