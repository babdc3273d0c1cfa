import type { z } from "zod";

/** A point in time as the client holds it: the API client revives date-time text into a Date, frames carry text. */
export type Time = Date | string;

type Flat<T> = { [K in keyof T]: T[K] } & {};
type OptionalKeys<S> = { [K in keyof S]: S[K] extends z.ZodOptional<z.ZodType> ? K : never }[keyof S];
type RevivedShape<S> = Flat<
  { [K in Exclude<keyof S, OptionalKeys<S>>]: Revived<S[K]> } & { [K in OptionalKeys<S>]?: Revived<S[K]> }
>;

/**
 * What the client reads for an answer described by a domain schema: the same shape, with
 * every date-time (`isoDateTime`) revived into a Date. Calendar days stay text.
 */
export type Revived<S> = S extends z.ZodISODateTime
  ? Time
  : S extends z.ZodNullable<infer I>
    ? Revived<I> | null
    : S extends z.ZodOptional<infer I>
      ? Revived<I> | undefined
      : S extends z.ZodArray<infer E>
        ? Revived<E>[]
        : S extends z.ZodObject<infer Shape, infer Config extends z.core.$ZodObjectConfig>
          ? string extends keyof Config["out"]
            ? RevivedShape<Shape> & { [k: string]: unknown }
            : RevivedShape<Shape>
          : S extends z.ZodType
            ? z.output<S>
            : never;
